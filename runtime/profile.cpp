#include "runtime/profile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "runtime/byte_blocks.h"
#include "runtime/native_fs.h"

namespace runtime {
namespace {

std::uint32_t hashOf(std::string_view s) {
    std::size_t h = std::hash<std::string_view>{}(s);
    return static_cast<std::uint32_t>(h ^ (h >> 32));
}

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Section names of every open file, each stored once: snapshot 1, snapshot 2 and the index
// file mostly name the same files, and a whole drive has a million of them. Names stay until
// no file is held any more; then the pool starts empty again. Guarded by gMutex.
class NamePool {
public:
    std::uint32_t find(std::string_view name, std::uint32_t hash) const {
        if (table_.empty()) return kNone;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = table_[i];
            if (slot.id == 0) return kNone;
            if (slot.hash != hash) continue;
            const Entry& e = entries_[slot.id - 1];
            if (std::string_view(e.data, e.length) == name) return slot.id - 1;
        }
    }
    // The name of the previous call and the one stored after it are compared byte for byte
    // before anything is hashed: a pass writes two or three items under one name in a row,
    // and a comparison asks for names in about the order they were stored, so this keeps it
    // off the hash table's random reads.
    std::uint32_t internRecent(std::string_view name) {
        std::uint32_t id = nearLast(name);
        if (id == kNone) id = intern(name, hashOf(name));
        last_ = id;
        return id;
    }
    std::uint32_t findRecent(std::string_view name) {
        std::uint32_t id = nearLast(name);
        if (id == kNone) id = find(name, hashOf(name));
        if (id != kNone) last_ = id;
        return id;
    }
    std::uint32_t intern(std::string_view name, std::uint32_t hash) {
        std::uint32_t id = find(name, hash);
        if (id != kNone) return id;
        if ((entries_.size() + 1) * 2 > table_.size()) {
            table_.assign(table_.empty() ? 1024 : table_.size() * 2, Slot{});
            for (std::uint32_t i = 0; i < entries_.size(); ++i)
                place(i);
        }
        char* data = bytes_.allocate(name.size());
        if (!name.empty()) std::memcpy(data, name.data(), name.size());
        entries_.push_back({data, static_cast<std::uint32_t>(name.size()), hash});
        id = static_cast<std::uint32_t>(entries_.size() - 1);
        place(id);
        return id;
    }
    std::string_view view(std::uint32_t id) const {
        const Entry& e = entries_[id];
        return std::string_view(e.data, e.length);
    }
    void clear() {
        last_ = kNone;
        entries_.clear();
        entries_.shrink_to_fit();
        table_.clear();
        table_.shrink_to_fit();
        bytes_.clear();
    }

private:
    struct Entry {
        const char* data;
        std::uint32_t length;
        std::uint32_t hash;
    };
    std::uint32_t nearLast(std::string_view name) const {
        if (last_ == kNone) return kNone;
        for (std::uint32_t id = last_; id <= last_ + 1 && id < entries_.size(); ++id) {
            const Entry& e = entries_[id];
            if (std::string_view(e.data, e.length) == name) return id;
        }
        return kNone;
    }
    void place(std::uint32_t id) {
        const std::size_t mask = table_.size() - 1;
        const std::uint32_t hash = entries_[id].hash;
        std::size_t i = hash & mask;
        while (table_[i].id != 0)
            i = (i + 1) & mask;
        table_[i] = {hash, id + 1};
    }
    // The hash sits beside the id, so a probe reads the table alone.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = 0;  // entry + 1; 0 is empty
    };
    std::deque<Entry> entries_;
    std::vector<Slot> table_;
    ByteBlocks bytes_;
    std::uint32_t last_ = kNone;
};

NamePool gNames;

// One parsed file: its sections in order, each a name from the pool and one run of item
// bytes, [key id: 1 byte][length: 4 bytes][value] per item. A section whose items must grow
// where they cannot is copied to the end, which the writers here rarely need: they finish one
// section before they start the next.
class Doc {
public:
    std::size_t sectionCount() const { return sections_.size(); }
    std::string_view sectionName(std::size_t i) const { return gNames.view(sections_[i].name); }

    void write(std::string_view section, std::string_view key, std::string_view value) {
        std::uint8_t keyId;
        if (!lookupKey(key, keyId)) {
            if (keys_.size() >= kMaxKeys) return;  // only a garbled file has that many keys
            keyId = internKey(key, value);
        }
        const std::uint32_t name = gNames.internRecent(section);
        std::uint32_t index = find(name);
        if (index == kNone) index = addSection(name);
        Section& s = sections_[index];
        std::string_view old;
        std::size_t itemPos, oldSize = 0;
        const bool has = findItem(s, keyId, old, itemPos, oldSize);
        if (has && old == value) return;
        const bool shared = value == shared_[keyId];
        const std::size_t itemSize = shared ? 1 : 5 + value.size();
        if (!has && s.items && bytes_.canExtend(s.items + s.itemsLength, itemSize)) {
            bytes_.extend(itemSize);
            putItem(s.items + s.itemsLength, keyId, value, shared);
            s.itemsLength += static_cast<std::uint32_t>(itemSize);
            return;
        }
        // Copy the items to the end without the old item and with the new one.
        const std::size_t keep = s.itemsLength - oldSize;
        char* fresh = bytes_.allocate(keep + itemSize);
        if (has) {
            if (itemPos) std::memcpy(fresh, s.items, itemPos);
            std::size_t after = itemPos + oldSize;
            if (s.itemsLength > after)
                std::memcpy(fresh + itemPos, s.items + after, s.itemsLength - after);
        } else if (keep) {
            std::memcpy(fresh, s.items, keep);
        }
        putItem(fresh + keep, keyId, value, shared);
        s.items = fresh;
        s.itemsLength = static_cast<std::uint32_t>(keep + itemSize);
    }

    bool read(std::string_view section, std::string_view key, std::string_view& value) {
        std::uint8_t keyId;
        if (!lookupKey(key, keyId)) return false;
        const std::uint32_t name = gNames.findRecent(section);
        if (name == kNone) return false;
        const std::uint32_t index = find(name);
        if (index == kNone) return false;
        std::size_t pos, size;
        return findItem(sections_[index], keyId, value, pos, size);
    }

    template <typename Out>
    void serialize(Out&& out) const {
        std::string line;
        for (const Section& s : sections_) {
            line.clear();
            line += '[';
            escape(line, gNames.view(s.name), false);
            line += "]\r\n";
            forEachItem(s,
                        [&](std::uint8_t keyId, std::string_view value, std::size_t, std::size_t) {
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
            const std::uint32_t name = gNames.intern(current_, hashOf(current_));
            if (find(name) == kNone) addSection(name);
            return;
        }
        std::size_t eq = line.find('=');
        if (!haveSection_ || eq == std::string_view::npos) return;
        write(current_, unescape(line.substr(0, eq)), unescape(line.substr(eq + 1)));
    }

private:
    struct Section {
        std::uint32_t name;  // in gNames
        std::uint32_t itemsLength;
        char* items;
    };

    bool lookupKey(std::string_view key, std::uint8_t& id) const {
        for (std::size_t i = 0; i < keys_.size(); ++i)
            if (keys_[i] == key) {
                id = static_cast<std::uint8_t>(i);
                return true;
            }
        return false;
    }
    // The first value written under a key is kept with it; items holding that same value
    // (the presence marker, the empty index items) then cost one byte.
    std::uint8_t internKey(std::string_view key, std::string_view firstValue) {
        keys_.emplace_back(key);
        shared_.emplace_back(firstValue);
        return static_cast<std::uint8_t>(keys_.size() - 1);
    }

    // Sections by name id: the pool numbers names densely, so a plain array serves as the
    // index, with no hashing and one read.
    std::uint32_t find(std::uint32_t name) const {
        return name < byName_.size() ? byName_[name] : kNone;
    }

    std::uint32_t addSection(std::uint32_t name) {
        if (name >= byName_.size())
            byName_.resize(std::max<std::size_t>(name + 1, byName_.size() * 3 / 2), kNone);
        sections_.push_back({name, 0, nullptr});
        auto index = static_cast<std::uint32_t>(sections_.size() - 1);
        byName_[name] = index;
        return index;
    }

    // An item is [key id][length: 4 bytes][value], or [key id | kShared] alone when it holds
    // the key's shared value.
    static constexpr std::uint8_t kShared = 0x80;
    static constexpr std::size_t kMaxKeys = 127;

    static void putItem(char* at, std::uint8_t keyId, std::string_view value, bool shared) {
        if (shared) {
            at[0] = static_cast<char>(keyId | kShared);
            return;
        }
        auto len = static_cast<std::uint32_t>(value.size());
        at[0] = static_cast<char>(keyId);
        std::memcpy(at + 1, &len, 4);
        if (len) std::memcpy(at + 5, value.data(), len);
    }

    // f(key id, value, position, size in bytes); stops when f returns true.
    template <typename F>
    void forEachItem(const Section& s, F&& f) const {
        std::size_t pos = 0;
        while (pos < s.itemsLength) {
            const auto head = static_cast<std::uint8_t>(s.items[pos]);
            const std::uint8_t keyId = head & ~kShared;
            if (head & kShared) {
                if (f(keyId, std::string_view(shared_[keyId]), pos, std::size_t{1})) return;
                pos += 1;
                continue;
            }
            std::uint32_t len;
            std::memcpy(&len, s.items + pos + 1, 4);
            if (f(keyId, std::string_view(s.items + pos + 5, len), pos, 5 + std::size_t{len}))
                return;
            pos += 5 + len;
        }
    }

    bool findItem(const Section& s, std::uint8_t keyId, std::string_view& value,
                  std::size_t& itemPos, std::size_t& itemSize) const {
        bool found = false;
        forEachItem(s, [&](std::uint8_t id, std::string_view v, std::size_t pos, std::size_t size) {
            if (id != keyId) return false;
            value = v, itemPos = pos, itemSize = size, found = true;
            return true;
        });
        return found;
    }

    // "%" -> "%25", CR -> "%0D", LF -> "%0A"; in keys also "=" and a leading "[".
    static void escape(std::string& out, std::string_view s, bool isKey) {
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

    ByteBlocks bytes_;
    std::deque<Section> sections_;
    std::vector<std::uint32_t> byName_;  // name id -> section, kNone where absent
    std::vector<std::string> keys_;
    std::vector<std::string> shared_;  // per key: the first value written under it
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
    std::vector<char> block(1 << 18);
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

// The last files asked for: a comparison alternates between two or three of them, and a
// path compare is cheaper than hashing it. Guarded by gMutex; cleared whenever a doc goes.
struct Recent {
    const Text* name = nullptr;
    Doc* doc = nullptr;
};
Recent gRecent[4];
std::size_t gRecentNext = 0;

void forgetRecent() {
    for (Recent& r : gRecent)
        r = Recent{};
}

// The parsed file, read from disk on first use. Call with gMutex held.
Doc& docOf(const Text& file) {
    for (const Recent& r : gRecent)
        if (r.doc && *r.name == file) return *r.doc;
    auto it = gDocs.find(file);
    if (it == gDocs.end()) it = gDocs.emplace(file, parseFile(file)).first;
    gRecent[gRecentNext++ % 4] = {&it->first, it->second.get()};
    return *it->second;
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

void profileRead(const Text& file, std::string_view section, std::string_view key, Text& value) {
    std::lock_guard lock(gMutex);
    std::string_view v;
    if (docOf(file).read(section, key, v))
        value.assign(v);
    else
        value.clear();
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
    names.reserve(bytes);
    for (std::size_t i = 0; i < doc.sectionCount(); ++i)
        names.append(doc.sectionName(i));
    return names;
}

std::size_t profileSectionCount(const Text& file) {
    std::lock_guard lock(gMutex);
    return docOf(file).sectionCount();
}

Text profileSectionName(const Text& file, std::size_t i) {
    Text name;
    profileSectionName(file, i, name);
    return name;
}

void profileSectionName(const Text& file, std::size_t i, Text& name) {
    std::lock_guard lock(gMutex);
    Doc& doc = docOf(file);
    if (i < doc.sectionCount())
        name.assign(doc.sectionName(i));
    else
        name.clear();
}

namespace {

// Writes one held file to disk; call with gMutex held. Only reads the doc and the pool, so
// several files can be written at once.
bool writeDoc(const Text& file, const Doc& doc) {
    int fd = nativeOpen(file, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    bool ok = fd >= 0;
    if (!ok) return false;
    std::string buffer;
    buffer.reserve(1 << 18);
    doc.serialize([&](const std::string& line) {
        buffer += line;
        if (buffer.size() >= (1u << 18)) {
            if (ok && !writeAll(fd, buffer.data(), buffer.size())) ok = false;
            buffer.clear();
        }
    });
    if (ok && !buffer.empty() && !writeAll(fd, buffer.data(), buffer.size())) ok = false;
    if (::close(fd) != 0) ok = false;
    return ok;
}

// A file that could not be written goes from disk and from memory. Call with gMutex held.
void dropFailed(const Text& file) {
    removePlainFile(file);
    forgetRecent();
    gDocs.erase(file);
    if (gDocs.empty()) gNames.clear();
}

}  // namespace

bool profileFlush(const Text& file) {
    return profileFlush(file, Text());
}

bool profileFlush(const Text& first, const Text& second) {
    std::lock_guard lock(gMutex);
    auto held = [](const Text& f) -> const Doc* {
        if (f.empty()) return nullptr;
        auto it = gDocs.find(f);
        return it == gDocs.end() || it->second->sectionCount() == 0 ? nullptr : it->second.get();
    };
    const Doc* a = held(first);
    const Doc* b = second == first ? nullptr : held(second);
    bool okA = true, okB = true;
    if (a && b) {
        // Large snapshots: the second file is written on a thread of its own meanwhile.
        std::thread other([&] { okB = writeDoc(second, *b); });
        okA = writeDoc(first, *a);
        other.join();
    } else if (a) {
        okA = writeDoc(first, *a);
    } else if (b) {
        okB = writeDoc(second, *b);
    }
    if (!okA) dropFailed(first);
    if (!okB) dropFailed(second);
    return okA && okB;
}

void profileForget(const Text& file) {
    std::lock_guard lock(gMutex);
    forgetRecent();
    gDocs.erase(file);
    if (gDocs.empty()) gNames.clear();
}

void profileForgetAll() {
    std::lock_guard lock(gMutex);
    forgetRecent();
    gDocs.clear();
    gNames.clear();
}

}  // namespace runtime
