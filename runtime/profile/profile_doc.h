// Inside the runtime: one parsed profile file, its sections in order, each a name from the
// shared pool and one run of item bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/profile/name_pool.h"
#include "runtime/text/byte_blocks.h"
#include "runtime/text/chunked_array.h"
#include "runtime/text/date_time.h"

namespace runtime {

// Room for the text of a value that is kept packed, while it is read. A reader that compares
// values may leave packed ones packed (unpack false): then packed tells that the value read is
// the time in `time`, and its text is not made.
struct ValueBuffer {
    char text[kTimeTextMax];
    bool unpack = true;
    bool packed = false;
    DateTime time;
    bool shared = false;  // the value read is its key's shared value
};

// An item is [key id | kShared] alone when it holds its key's shared value; else [key id] and
// a tag: a length below kPackedTime and that many bytes of value; kPackedTime and a time text
// packed into 12 bytes (a snapshot holds one per file, 14 bytes instead of 34); or kLongValue,
// a 4-byte length and the value. A section whose items must grow where they cannot is copied to
// the end, which the writers here rarely need: they finish one section before the next.
class ProfileDoc {
public:
    explicit ProfileDoc(std::shared_ptr<NamePool> names) : names_(std::move(names)) {}

    std::size_t sectionCount() const { return sections_.size(); }
    std::string_view sectionName(std::size_t i) const { return names_->view(sections_[i].name); }
    const NamePool& names() const { return *names_; }

    // Creates the section (after the others) and the item as needed; the section's name in
    // the pool, or kNone when the item was refused.
    std::uint32_t write(std::string_view section, std::string_view key, std::string_view value);
    // The same for a section named by its id in the pool. `time`, when given, is the time
    // whose text `value` is, which spares reading it back.
    std::uint32_t writeName(std::uint32_t name, std::string_view key, std::string_view value,
                            const DateTime* time = nullptr);
    // A section without items, unless it is there already.
    void addSection(std::string_view section);
    // The item's value, which may lie in `buffer`; false when the section or the item is absent.
    bool read(std::string_view section, std::string_view key, std::string_view& value,
              ValueBuffer& buffer);
    // For many reads of one key: its id, false when no item has the key; the reads by id; the
    // value that most of the key's items share (buffer.shared tells which).
    bool keyId(std::string_view key, std::uint8_t& id) const { return lookupKey(key, id); }
    bool readKey(std::string_view section, std::uint8_t keyId, std::string_view& value,
                 ValueBuffer& buffer);
    // Reads that change nothing, for several threads at once: each reader keeps its own last
    // name id in `near` (the pool's reads by a name close to the last one).
    bool readKeyNear(std::string_view section, std::uint8_t keyId, std::string_view& value,
                     ValueBuffer& buffer, std::uint32_t& near) const;
    // By the name's id in the pool, which docs that share the pool (sharesNames) share.
    bool readKeyOf(std::uint32_t name, std::uint8_t keyId, std::string_view& value,
                   ValueBuffer& buffer) const;
    std::uint32_t sectionNameId(std::size_t i) const { return sections_[i].name; }
    // f(name) for every section, in order: the walk through a million names that lists them.
    template <typename F>
    void forEachSectionName(F&& f) const {
        sections_.forEach([&](const Section& s) { f(names_->view(s.name)); });
    }
    bool sharesNames(const ProfileDoc& other) const { return names_ == other.names_; }
    std::string_view sharedValue(std::uint8_t keyId) const { return shared_[keyId]; }

    // For a reader that parses a file's pieces on other threads and joins them here in order
    // (profile_read.h). Keys get their ids in order of first writing and never lose them, so
    // items encoded with the keys as they stood stay right as keys are added.
    struct Keys {
        std::vector<std::string> names;
        std::vector<std::string> shared;
    };
    Keys keys() const { return {keys_, shared_}; }
    std::size_t keyCount() const { return keys_.size(); }
    // Appends the item, as writeName stores it in a section that holds no item of the key yet,
    // to `out`; `shared` is the key's shared value.
    static void encodeItem(std::string& out, std::uint8_t keyId, std::string_view value,
                           std::string_view shared);
    // The section with `items` (encodeItem's, with keys of this doc, each key once), as
    // writeName of each item in turn would make it: a new section takes the bytes where they
    // lie (they must stay as long as the doc: adoptBytes), one held already gets each item.
    void joinSection(std::uint32_t name, char* items, std::uint32_t length);
    // A section without items by its id in the pool, unless it is there already.
    void addSectionOf(std::uint32_t name) {
        if (find(name) == kNone) addSection(name);
    }
    // The doc keeps the blocks until it goes.
    void adoptBytes(ByteBlocks&& bytes) { bytes_.adopt(std::move(bytes)); }

    // The file's text, one section at a time (its "[name]" line and its items).
    void serialize(const std::function<void(const std::string&)>& out) const;
    // The text of section i, appended to `out`.
    void appendSectionText(std::size_t i, std::string& out) const;

private:
    struct Section {
        std::uint32_t name;  // in the pool
        std::uint32_t itemsLength;
        char* items;
    };

    static constexpr std::uint8_t kShared = 0x80;
    static constexpr std::uint8_t kPackedTime = 0xFE;
    static constexpr std::uint8_t kLongValue = 0xFF;
    static constexpr std::size_t kMaxKeys = 127;

    // How a value is kept: shared, a packed time or its bytes.
    struct Encoding {
        bool shared = false;
        bool packed = false;
        DateTime time;
        std::size_t size = 0;  // of the whole item
    };
    Encoding encode(std::uint8_t keyId, std::string_view value, const DateTime* time) const {
        return encodeWith(shared_[keyId], value, time);
    }
    static Encoding encodeWith(std::string_view shared, std::string_view value,
                               const DateTime* time);

    bool lookupKey(std::string_view key, std::uint8_t& id) const;
    std::uint8_t internKey(std::string_view key, std::string_view firstValue);
    // Sections by name id: the pool numbers names densely, so a plain array serves as the
    // index, with no hashing and one read.
    std::uint32_t find(std::uint32_t name) const {
        const std::size_t chunk = name / kIndexChunk;
        return chunk < byName_.size() && byName_[chunk] ? byName_[chunk][name % kIndexChunk]
                                                        : kNone;
    }
    std::uint32_t addSection(std::uint32_t name);
    static void putItem(char* at, std::uint8_t keyId, std::string_view value, const Encoding& e);
    // f(key id, value, position, size in bytes); stops when f returns true. A packed value is
    // unpacked into the buffer. With onlyKey, items of other keys are passed over unread.
    template <typename F>
    void forEachItem(const Section& s, ValueBuffer& buffer, F&& f, int onlyKey = -1) const;
    bool findItem(const Section& s, std::uint8_t keyId, std::string_view& value,
                  std::size_t& itemPos, std::size_t& itemSize, ValueBuffer& buffer) const;

    std::shared_ptr<NamePool> names_;
    ByteBlocks bytes_;
    ChunkedArray<Section> sections_;
    // Name id -> section, kNone where absent, in chunks made as ids come: no slack and no copy
    // as a million sections come in.
    static constexpr std::size_t kIndexChunk = 16 * 1024;
    std::vector<std::unique_ptr<std::uint32_t[]>> byName_;
    std::vector<std::string> keys_;
    std::vector<std::string> shared_;  // per key: the first value written under it
};

}  // namespace runtime
