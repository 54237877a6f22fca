// Inside the runtime: section names of every open profile file, each stored once.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/system/large_table.h"
#include "runtime/text/byte_blocks.h"
#include "runtime/text/chunked_array.h"

namespace runtime {

std::uint32_t hashOf(std::string_view s);

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Section names of every open file, each stored once: snapshot 1, snapshot 2 and the index
// file mostly name the same files, and a whole drive has a million of them. Names stay until
// no file is held any more; then the pool goes. The profile cache guards it. The bytes of the
// names can outlive the pool: lists of section names share them (storage()). A name costs 12
// bytes besides its own: where its bytes start and its length, apart from the bytes, so that
// the lists that run through a million names never read the names themselves.
class NamePool {
public:
    std::uint32_t find(std::string_view name, std::uint32_t hash) const {
        if (table_.empty()) return kNone;
        const std::size_t mask = table_.size() - 1;
        for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
            const Slot slot = table_[i];
            if (slot.id == 0) return kNone;
            if (slot.hash != hash) continue;
            if (view(slot.id - 1) == name) return slot.id - 1;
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
    // The same with the hash already made (and its slot perhaps fetched ahead).
    std::uint32_t internRecent(std::string_view name, std::uint32_t hash) {
        std::uint32_t id = nearLast(name);
        if (id == kNone) id = intern(name, hash);
        last_ = id;
        return id;
    }
    // Asks the processor to fetch the table slot of the hash: a batch of names looked up one
    // after the other then waits for memory once, not once per name.
    void prefetch(std::uint32_t hash) const {
        if (!table_.empty()) __builtin_prefetch(&table_[hash & (table_.size() - 1)]);
    }
    std::uint32_t findRecent(std::string_view name) {
        std::uint32_t id = nearLast(name);
        if (id == kNone) id = find(name, hashOf(name));
        if (id != kNone) last_ = id;
        return id;
    }
    // The same for readers on several threads at once: each keeps its own last id in `near`,
    // and the pool is not changed. A name of the pool's own bytes is known by where it lies.
    std::uint32_t findNear(std::string_view name, std::uint32_t& near) const {
        if (near != kNone) {
            const std::uint32_t next = near + 1;
            if (next < names_.size() && names_[next] == name.data() &&
                lengths_[next] == name.size())
                return near = next;
            const std::uint32_t id = nearId(name, near);
            if (id != kNone) return near = id;
        }
        const std::uint32_t id = find(name, hashOf(name));
        if (id != kNone) near = id;
        return id;
    }
    std::uint32_t intern(std::string_view name, std::uint32_t hash) {
        std::uint32_t id = find(name, hash);
        if (id != kNone) return id;
        if ((names_.size() + 1) * 2 > table_.size()) grow();
        char* at = bytes_->allocate(name.size());
        if (!name.empty()) std::memcpy(at, name.data(), name.size());
        // Out of memory between the two, the pool stays as it was: the held files share it.
        lengths_.push_back(static_cast<std::uint32_t>(name.size()));
        try {
            names_.push_back(at);
        } catch (...) {
            lengths_.pop_back();
            throw;
        }
        id = static_cast<std::uint32_t>(names_.size() - 1);
        place(id, hash);
        return id;
    }
    std::string_view view(std::uint32_t id) const {
        return std::string_view(names_[id], lengths_[id]);
    }
    // Where the names' bytes lie; they never move.
    const std::shared_ptr<ByteBlocks>& storage() const { return bytes_; }

private:
    // A name that lies in the pool's own bytes (a list of section names shares them) is known
    // by its place.
    std::uint32_t nearLast(std::string_view name) const { return nearId(name, last_); }
    std::uint32_t nearId(std::string_view name, std::uint32_t last) const {
        if (last == kNone) return kNone;
        for (std::uint32_t id = last; id <= last + 1 && id < names_.size(); ++id) {
            if (lengths_[id] != name.size()) continue;
            if (names_[id] == name.data() || name.empty()) return id;
            if (std::memcmp(names_[id], name.data(), name.size()) == 0) return id;
        }
        return kNone;
    }
    // Twice the slots; the hashes are in the slots, so no name is read again.
    void grow() {
        LargeTable<Slot> old(table_.empty() ? 1024 : table_.size() * 2);
        old.swap(table_);
        for (const Slot& s : old)
            if (s.id != 0) place(s.id - 1, s.hash);
    }
    void place(std::uint32_t id, std::uint32_t hash) {
        const std::size_t mask = table_.size() - 1;
        std::size_t i = hash & mask;
        while (table_[i].id != 0)
            i = (i + 1) & mask;
        table_[i] = {hash, id + 1};
    }
    // The hash sits beside the id, so a probe reads the table alone.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t id = 0;  // name + 1; 0 is empty
    };
    ChunkedArray<const char*> names_;  // where each name's bytes start
    ChunkedArray<std::uint32_t> lengths_;
    LargeTable<Slot> table_;  // a million names make it 32 MB, each lookup a random read
    std::shared_ptr<ByteBlocks> bytes_ = std::make_shared<ByteBlocks>();
    std::uint32_t last_ = kNone;
};

}  // namespace runtime
