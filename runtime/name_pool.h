// Inside the runtime: section names of every open profile file, each stored once.
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/byte_blocks.h"

namespace runtime {

std::uint32_t hashOf(std::string_view s);

inline constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// Section names of every open file, each stored once: snapshot 1, snapshot 2 and the index
// file mostly name the same files, and a whole drive has a million of them. Names stay until
// no file is held any more; then the pool goes. The profile cache guards it. The bytes of the
// names can outlive the pool: lists of section names share them (storage()).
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
        std::uint32_t id = nearLast(name, nullptr);
        if (id == kNone) id = intern(name, hashOf(name));
        last_ = id;
        return id;
    }
    // The same with the hash already made (and its slot perhaps fetched ahead).
    std::uint32_t internRecent(std::string_view name, std::uint32_t hash) {
        std::uint32_t id = nearLast(name, &hash);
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
        std::uint32_t id = nearLast(name, nullptr);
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
        char* data = bytes_->allocate(name.size());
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
        bytes_ = std::make_shared<ByteBlocks>();
    }
    // Where the names' bytes lie; they never move.
    const std::shared_ptr<ByteBlocks>& storage() const { return bytes_; }

private:
    struct Entry {
        const char* data;
        std::uint32_t length;
        std::uint32_t hash;
    };
    // A name that lies in the pool's own bytes (a list of section names shares them) is known
    // by its place; with its hash at hand, a name of another hash is passed over unread.
    std::uint32_t nearLast(std::string_view name, const std::uint32_t* hash) const {
        if (last_ == kNone) return kNone;
        for (std::uint32_t id = last_; id <= last_ + 1 && id < entries_.size(); ++id) {
            const Entry& e = entries_[id];
            if (e.length != name.size()) continue;
            if (e.data == name.data() || name.empty()) return id;
            if (hash && e.hash != *hash) continue;
            if (std::memcmp(e.data, name.data(), name.size()) == 0) return id;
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
    std::shared_ptr<ByteBlocks> bytes_ = std::make_shared<ByteBlocks>();
    std::uint32_t last_ = kNone;
};

}  // namespace runtime
