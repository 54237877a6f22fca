#include "runtime/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "runtime/native_fs.h"

namespace runtime {
namespace {

// One parsed file. Section names and their items live in one byte arena: a section's name is
// followed by its items, each [key id: 1 byte][length: 4 bytes][value]. Items written to a
// section that is not the newest one move the section's bytes to the end of the arena, which
// the writers here never need: they finish one section before they start the next.
class Doc {
public:
    std::size_t sectionCount() const { return sections_.size(); }
    std::string_view sectionName(std::size_t i) const {
        const Section& s = sections_[i];
        return std::string_view(arena_.data() + s.offset, s.nameLength);
    }

    void write(std::string_view section, std::string_view key, std::string_view value) {
        std::uint8_t keyId;
        if (!lookupKey(key, keyId)) {
            if (keys_.size() >= 255) return;  // only a garbled file has that many keys
            keyId = internKey(key);
        }
        std::uint32_t hash = hashOf(section);
        std::uint32_t index = find(section, hash);
        if (index == kNone) index = addSection(section, hash);
        Section& s = sections_[index];
        std::string_view old;
        std::size_t itemPos;
        bool has = findItem(s, keyId, old, itemPos);
        if (has && old.size() == value.size()) {
            std::memcpy(arena_.data() + itemPos + 5, value.data(), value.size());
            return;
        }
        if (s.offset + s.nameLength + s.itemsLength != arena_.size()) {
            moveToEnd(s);
            if (has) findItem(s, keyId, old, itemPos);
        }
        if (has) removeItem(s, itemPos, old.size());
        appendItem(s, keyId, value);
    }

    bool read(std::string_view section, std::string_view key, std::string_view& value) const {
        std::uint8_t keyId;
        if (!lookupKey(key, keyId)) return false;
        std::uint32_t index = find(section, hashOf(section));
        if (index == kNone) return false;
        std::size_t pos;
        return findItem(sections_[index], keyId, value, pos);
    }

    template <typename Out>
    void serialize(Out&& out) const {
        std::string line;
        for (const Section& s : sections_) {
            line.clear();
            line += '[';
            escape(line, std::string_view(arena_.data() + s.offset, s.nameLength), false);
            line += "]\r\n";
            forEachItem(s, [&](std::uint8_t keyId, std::string_view value, std::size_t) {
                escape(line, keys_[keyId], true);
                line += '=';
                escape(line, value, false);
                line += "\r\n";
                return false;
            });
            out(line);
        }
    }

    // Parses one line of a file on disk; lines that mean nothing are passed over.
    void parseLine(std::string_view line) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            current_ = unescape(line.substr(1, line.size() - 2));
            haveSection_ = true;
            std::uint32_t hash = hashOf(current_);
            if (find(current_, hash) == kNone) addSection(current_, hash);
            return;
        }
        std::size_t eq = line.find('=');
        if (!haveSection_ || eq == std::string_view::npos) return;
        write(current_, unescape(line.substr(0, eq)), unescape(line.substr(eq + 1)));
    }

private:
    static constexpr std::uint32_t kNone = 0xFFFFFFFFu;
    struct Section {
        std::uint64_t offset;
        std::uint32_t nameLength;
        std::uint32_t itemsLength;
        std::uint32_t hash;
    };

    static std::uint32_t hashOf(std::string_view s) {
        std::size_t h = std::hash<std::string_view>{}(s);
        return static_cast<std::uint32_t>(h ^ (h >> 32));
    }

    bool lookupKey(std::string_view key, std::uint8_t& id) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key) {
                id = static_cast<std::uint8_t>(i);
                return true;
            }
        return false;
    }
    std::uint8_t internKey(std::string_view key) {
        std::uint8_t id;
        if (lookupKey(key, id)) return id;
        keys_.emplace_back(key);
        return static_cast<std::uint8_t>(keys_.size() - 1);
    }

    std::uint32_t find(std::string_view name, std::uint32_t hash) const {
        if (table_.empty()) return kNone;
        std::size_t mask = table_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            std::uint32_t slot = table_[i];
            if (slot == 0) return kNone;
            const Section& s = sections_[slot - 1];
            if (s.hash == hash && sectionName(slot - 1) == name) return slot - 1;
        }
    }

    void insertIndex(std::uint32_t index) {
        std::size_t mask = table_.size() - 1;
        std::size_t i = sections_[index].hash & mask;
        while (table_[i] != 0)
            i = (i + 1) & mask;
        table_[i] = index + 1;
    }

    std::uint32_t addSection(std::string_view name, std::uint32_t hash) {
        if ((sections_.size() + 1) * 2 > table_.size()) {
            table_.assign(table_.empty() ? 16 : table_.size() * 2, 0);
            for (std::uint32_t i = 0; i < sections_.size(); ++i)
                insertIndex(i);
        }
        sections_.push_back({arena_.size(), static_cast<std::uint32_t>(name.size()), 0, hash});
        arena_.insert(arena_.end(), name.begin(), name.end());
        auto index = static_cast<std::uint32_t>(sections_.size() - 1);
        insertIndex(index);
        return index;
    }

    template <typename F>
    void forEachItem(const Section& s, F&& f) const {
        std::size_t pos = s.offset + s.nameLength;
        std::size_t end = pos + s.itemsLength;
        while (pos < end) {
            std::uint8_t keyId = static_cast<std::uint8_t>(arena_[pos]);
            std::uint32_t len;
            std::memcpy(&len, arena_.data() + pos + 1, 4);
            if (f(keyId, std::string_view(arena_.data() + pos + 5, len), pos)) return;
            pos += 5 + len;
        }
    }

    bool findItem(const Section& s, std::uint8_t keyId, std::string_view& value,
                  std::size_t& itemPos) const {
        bool found = false;
        forEachItem(s, [&](std::uint8_t id, std::string_view v, std::size_t pos) {
            if (id != keyId) return false;
            value = v, itemPos = pos, found = true;
            return true;
        });
        return found;
    }

    void moveToEnd(Section& s) {
        std::size_t len = s.nameLength + s.itemsLength;
        std::size_t from = s.offset;
        arena_.resize(arena_.size() + len);
        std::memmove(arena_.data() + arena_.size() - len, arena_.data() + from, len);
        s.offset = arena_.size() - len;
    }

    // Only called on the newest section, which ends the arena.
    void removeItem(Section& s, std::size_t itemPos, std::size_t valueLength) {
        std::size_t len = 5 + valueLength;
        arena_.erase(arena_.begin() + static_cast<std::ptrdiff_t>(itemPos),
                     arena_.begin() + static_cast<std::ptrdiff_t>(itemPos + len));
        s.itemsLength -= static_cast<std::uint32_t>(len);
    }

    void appendItem(Section& s, std::uint8_t keyId, std::string_view value) {
        auto len = static_cast<std::uint32_t>(value.size());
        char head[5];
        head[0] = static_cast<char>(keyId);
        std::memcpy(head + 1, &len, 4);
        arena_.insert(arena_.end(), head, head + 5);
        arena_.insert(arena_.end(), value.begin(), value.end());
        s.itemsLength += 5 + len;
    }

    // "%" -> "%25", CR -> "%0D", LF -> "%0A"; in keys also "=" and a leading "[".
    static void escape(std::string& out, std::string_view s, bool isKey) {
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

    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    }

    static std::string unescape(std::string_view s) {
        std::string out;
        out.reserve(s.size());
        for (std::size_t i = 0; i < s.size(); ++i) {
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

    std::vector<char> arena_;
    std::vector<Section> sections_;
    std::vector<std::uint32_t> table_;
    std::vector<std::string> keys_;
    std::string current_;
    bool haveSection_ = false;
};

std::mutex gMutex;
std::unordered_map<Text, std::unique_ptr<Doc>> gDocs;

std::unique_ptr<Doc> parseFile(const Text& file) {
    auto doc = std::make_unique<Doc>();
    int fd = nativeOpen(file, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return doc;
    struct stat st;
    // Only plain files: a device such as /dev/full or /dev/zero reads without end.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return doc;
    }
    std::string carry;
    std::vector<char> block(1 << 20);
    for (;;) {
        ssize_t n = ::read(fd, block.data(), block.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        std::string_view chunk(block.data(), static_cast<std::size_t>(n));
        std::size_t start = 0;
        for (std::size_t nl; (nl = chunk.find('\n', start)) != std::string_view::npos;
             start = nl + 1) {
            if (carry.empty()) {
                doc->parseLine(chunk.substr(start, nl - start));
            } else {
                carry.append(chunk.substr(start, nl - start));
                doc->parseLine(carry);
                carry.clear();
            }
        }
        carry.append(chunk.substr(start));
    }
    if (!carry.empty()) doc->parseLine(carry);
    ::close(fd);
    return doc;
}

// The parsed file, read from disk on first use. Call with gMutex held.
Doc& docOf(const Text& file) {
    auto it = gDocs.find(file);
    if (it != gDocs.end()) return *it->second;
    return *gDocs.emplace(file, parseFile(file)).first->second;
}

}  // namespace

void profileWrite(const Text& file, std::string_view section, std::string_view key,
                  std::string_view value) {
    std::lock_guard lock(gMutex);
    docOf(file).write(section, key, value);
}

Text profileRead(const Text& file, std::string_view section, std::string_view key) {
    std::lock_guard lock(gMutex);
    std::string_view v;
    if (!docOf(file).read(section, key, v)) return Text();
    return Text(v);
}

bool profileHas(const Text& file, std::string_view section, std::string_view key,
                std::string_view value) {
    std::lock_guard lock(gMutex);
    std::string_view v;
    if (!docOf(file).read(section, key, v)) return value.empty();
    return v == value;
}

TextArray profileSections(const Text& file) {
    std::lock_guard lock(gMutex);
    Doc& doc = docOf(file);
    TextArray names;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < doc.sectionCount(); ++i)
        bytes += doc.sectionName(i).size();
    names.reserve(doc.sectionCount(), bytes);
    for (std::size_t i = 0; i < doc.sectionCount(); ++i)
        names.append(doc.sectionName(i));
    return names;
}

bool profileFlush(const Text& file) {
    std::lock_guard lock(gMutex);
    auto it = gDocs.find(file);
    if (it == gDocs.end() || it->second->sectionCount() == 0) return true;
    int fd = nativeOpen(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (ok) {
        std::string buffer;
        buffer.reserve(1 << 20);
        it->second->serialize([&](const std::string& line) {
            buffer += line;
            if (buffer.size() >= (1u << 20)) {
                if (ok && !writeAll(fd, buffer.data(), buffer.size())) ok = false;
                buffer.clear();
            }
        });
        if (ok && !buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) ok = false;
        if (::close(fd) != 0) ok = false;
    }
    if (!ok) {
        removePlainFile(file);
        gDocs.erase(it);
    }
    return ok;
}

void profileForget(const Text& file) {
    std::lock_guard lock(gMutex);
    gDocs.erase(file);
}

void profileForgetAll() {
    std::lock_guard lock(gMutex);
    gDocs.clear();
}

}  // namespace runtime
