/*
 * Turns profile fields into text that fits on one line, and parses such text back into a document.
 * Escaping keeps line breaks, and in keys the separator, out of written fields, so the parser can
 * split a line first and unescape its parts afterwards. Chunks may break anywhere: feed parses
 * each completed line and carries the rest over, so finish must follow the last chunk.
 */
#include "runtime/profile_text.h"

#include "runtime/profile_doc.h"

namespace runtime {
namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

}  // namespace

void escapeField(std::string& out, std::string_view s, bool isKey) {
    // A key's leading '[' is escaped too: key "[a" with value "b]" would otherwise read back as
    // the section "a=b".
    bool plain = !(isKey && !s.empty() && s[0] == '[');
    for (std::size_t i = 0; plain && i < s.size(); ++i) {
        const char c = s[i];
        plain = c != '%' && c != '\r' && c != '\n' && !(isKey && c == '=');
    }
    if (plain) {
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
        // A '%' without two hex digits after it stays as it is; "%3D" gives 3 * 16 + 13 = 61, '='.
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
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
        current_ = unescapeField(line.substr(1, line.size() - 2));
        haveSection_ = true;
        doc_.addSection(current_);
        return;
    }
    // The first '=' ends the key, so "a=b=c" gives the value "b=c". Items before any section are
    // dropped.
    std::size_t eq = line.find('=');
    if (!haveSection_ || eq == std::string_view::npos) return;
    doc_.write(current_, unescapeField(line.substr(0, eq)), unescapeField(line.substr(eq + 1)));
}

}  // namespace runtime
