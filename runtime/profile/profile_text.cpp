/*
 * Turns keys, values and other fields into single-line text and back, and parses such text into a
 * doc. Escaping replaces just the characters that would break a line or its split, and parsing
 * unescapes after splitting. feed() accepts chunks cut anywhere, parses whole lines and carries
 * the unfinished rest over, so finish() must follow the last chunk.
 */
#include "runtime/profile/profile_text.h"

#include <cstdint>
#include <cstring>

#include "runtime/profile/profile_doc.h"

namespace runtime {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// True when the bytes hold none of "%", CR, LF (and, for a key, "="). Eight bytes at a time:
// every section name of a snapshot passes through here on its way to disk.
bool plainField(std::string_view s, bool isKey) {
    constexpr std::uint64_t kOnes = 0x0101010101010101u, kHighs = 0x8080808080808080u;
    // Non-zero exactly when some byte of w equals c.
    auto holds = [](std::uint64_t w, unsigned char c) {
        const std::uint64_t x = w ^ (kOnes * c);
        // A byte equal to c is 0 in x, so subtracting 1 sets its high bit; ~x drops bytes that had
        // that bit already. A borrow can mark a wrong byte only above a true match, so the answer
        // for the whole word stays exact.
        return (x - kOnes) & ~x & kHighs;
    };
    const char* p = s.data();
    std::size_t n = s.size();
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        if (holds(w, '%') | holds(w, '\r') | holds(w, '\n') | (isKey ? holds(w, '=') : 0))
            return false;
    }
    for (; n > 0; ++p, --n)
        if (*p == '%' || *p == '\r' || *p == '\n' || (isKey && *p == '=')) return false;
    return true;
}

}  // namespace

bool isPlainField(std::string_view s, bool isKey) {
    // Key "[a" with value "b]" would give the line "[a=b]", which parseLine takes for a section.
    return !(isKey && !s.empty() && s[0] == '[') && plainField(s, isKey);
}

void escapeField(std::string& out, std::string_view s, bool isKey) {
    if (isPlainField(s, isKey)) {
        out.append(s);
        return;
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
        char c = s[i];
        if (c == '%')
            out += "%25";
        else if (c == '\r')
            out += "%0D";
        else if (c == '\n')
            out += "%0A";
        else if (isKey && c == '=')
            out += "%3D";
        else if (isKey && i == 0 && c == '[')
            out += "%5B";
        else
            out += c;
    }
}

std::string unescapeField(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // "%41" gives "A"; a "%" without two hex digits after it, as in "%4" or "%zz", is kept as
        // it stands.
        if (s[i] == '%' && i + 2 < s.size()) {
            int hi = hexDigit(s[i + 1]), lo = hexDigit(s[i + 2]);
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                i += 2;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

void ProfileParser::feed(std::string_view chunk) {
    std::size_t start = 0;
    for (std::size_t nl; (nl = chunk.find('\n', start)) != std::string_view::npos; start = nl + 1) {
        if (carry_.empty()) {
            parseLine(chunk.substr(start, nl - start));
        } else {
            carry_.append(chunk.substr(start, nl - start));
            parseLine(carry_);
            carry_.clear();
        }
    }
    carry_.append(chunk.substr(start));
}

void ProfileParser::finish() {
    if (!carry_.empty()) parseLine(carry_);
    carry_.clear();
}

void ProfileParser::parseLine(std::string_view line) {
    // A CR inside an escaped field is "%0D", so this one belongs to the line break.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        current_ = unescapeField(line.substr(1, line.size() - 2));
        haveSection_ = true;
        doc_.addSection(current_);
        return;
    }
    std::size_t eq = line.find('=');
    if (!haveSection_ || eq == std::string_view::npos) return;
    // The first "=" splits, before unescaping: "a%3Db=c=d" gives key "a=b" and value "c=d".
    doc_.write(current_, unescapeField(line.substr(0, eq)), unescapeField(line.substr(eq + 1)));
}

}  // namespace runtime
