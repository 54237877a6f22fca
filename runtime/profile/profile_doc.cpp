/*
 * Keeps each section's items as one packed run of bytes and turns the runs back into INI text. A
 * write turns the section name into a pool id and the key into a small id, then stores the value
 * in the run as a shared, packed-time, short or long item; a read makes the same two lookups and
 * walks the run. encodeWith, putItem and forEachItem must agree on the item layout.
 */
#include "runtime/profile/profile_doc.h"

#include <algorithm>
#include <cstring>

#include "runtime/profile/profile_text.h"

namespace runtime {

std::uint32_t ProfileDoc::write(std::string_view section, std::string_view key,
                                std::string_view value) {
    std::uint8_t keyId;
    // A new key past the limit is turned away before the name is interned, so the refused write
    // adds nothing to the pool.
    if (!lookupKey(key, keyId) && keys_.size() >= kMaxKeys) return kNone;
    return writeName(names_->internRecent(section), key, value);
}

// Returns the name id, or kNone when the key is new and the key table is full. A replaced item
// moves to the end of its section, so items stand in the order of their latest change.
std::uint32_t ProfileDoc::writeName(std::uint32_t name, std::string_view key,
                                    std::string_view value, const DateTime* time) {
    std::uint8_t keyId;
    if (!lookupKey(key, keyId)) {
        if (keys_.size() >= kMaxKeys) return kNone;  // only a garbled file has that many keys
        keyId = internKey(key, value);
    }
    std::uint32_t index = find(name);
    if (index == kNone) index = addSection(name);
    Section& s = sections_[index];
    std::string_view old;
    std::size_t itemPos = 0, oldSize = 0;
    ValueBuffer buffer;
    const bool has = s.itemsLength > 0 && findItem(s, keyId, old, itemPos, oldSize, buffer);
    if (has && old == value) return name;
    const Encoding e = encode(keyId, value, time);
    const std::size_t itemSize = e.size;
    // Only a key the section lacks may be appended in place: findItem stops at the first match, so
    // an old item left earlier in the run would hide the new one.
    if (!has && s.items && bytes_.canExtend(s.items + s.itemsLength, itemSize)) {
        bytes_.extend(itemSize);
        putItem(s.items + s.itemsLength, keyId, value, e);
        s.itemsLength += static_cast<std::uint32_t>(itemSize);
        return name;
    }
    // Copy the items to the end without the old item and with the new one.
    const std::size_t keep = s.itemsLength - oldSize;
    // With items of 5, 3 and 4 bytes and the middle one rewritten in 7, keep is 9: old bytes 0-4,
    // then old bytes 8-11, then the new item at 9, 16 bytes in all.
    char* fresh = bytes_.allocate(keep + itemSize);
    if (has) {
        if (itemPos) std::memcpy(fresh, s.items, itemPos);
        std::size_t after = itemPos + oldSize;
        if (s.itemsLength > after)
            std::memcpy(fresh + itemPos, s.items + after, s.itemsLength - after);
    } else if (keep) {
        std::memcpy(fresh, s.items, keep);
    }
    putItem(fresh + keep, keyId, value, e);
    s.items = fresh;
    s.itemsLength = static_cast<std::uint32_t>(keep + itemSize);
    return name;
}

void ProfileDoc::addSection(std::string_view section) {
    const std::uint32_t name = names_->intern(section, hashOf(section));
    if (find(name) == kNone) addSection(name);
}

// The value may be a view into the buffer, where a packed time is formatted, so it holds only
// until the buffer is reused or gone.
bool ProfileDoc::read(std::string_view section, std::string_view key, std::string_view& value,
                      ValueBuffer& buffer) {
    std::uint8_t keyId;
    if (!lookupKey(key, keyId)) return false;
    return readKey(section, keyId, value, buffer);
}

bool ProfileDoc::readKey(std::string_view section, std::uint8_t keyId, std::string_view& value,
                         ValueBuffer& buffer) {
    // findRecent moves the last id of the pool that the docs share; readKeyNear leaves the pool
    // alone and keeps that hint with its caller.
    const std::uint32_t name = names_->findRecent(section);
    return name != kNone && readKeyOf(name, keyId, value, buffer);
}

bool ProfileDoc::readKeyNear(std::string_view section, std::uint8_t keyId, std::string_view& value,
                             ValueBuffer& buffer, std::uint32_t& near) const {
    const std::uint32_t name = names_->findNear(section, near);
    return name != kNone && readKeyOf(name, keyId, value, buffer);
}

bool ProfileDoc::readKeyOf(std::uint32_t name, std::uint8_t keyId, std::string_view& value,
                           ValueBuffer& buffer) const {
    const std::uint32_t index = find(name);
    if (index == kNone) return false;
    std::size_t pos, size;
    return findItem(sections_[index], keyId, value, pos, size, buffer);
}

void ProfileDoc::serialize(const std::function<void(const std::string&)>& out) const {
    // One string serves every section, so `out` must take what it needs before it returns.
    std::string line;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        line.clear();
        appendSectionText(i, line);
        out(line);
    }
}

void ProfileDoc::appendSectionText(std::size_t i, std::string& out) const {
    const Section& s = sections_[i];
    out += '[';
    escapeField(out, names_->view(s.name), false);
    out += "]\r\n";
    ValueBuffer buffer;
    forEachItem(s, buffer,
                [&](std::uint8_t keyId, std::string_view value, std::size_t, std::size_t) {
                    escapeField(out, keys_[keyId], true);
                    out += '=';
                    escapeField(out, value, false);
                    out += "\r\n";
                    return false;
                });
}

bool ProfileDoc::lookupKey(std::string_view key, std::uint8_t& id) const {
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) {
            id = static_cast<std::uint8_t>(i);
            return true;
        }
    return false;
}

// The first value written under a key is kept with it; items holding that same value
// (the presence marker, the empty index items) then cost one byte.
std::uint8_t ProfileDoc::internKey(std::string_view key, std::string_view firstValue) {
    // The id is the position in both lists, so they grow together. The value kept here must not
    // change later: items with the kShared bit hold none of their own.
    keys_.emplace_back(key);
    shared_.emplace_back(firstValue);
    return static_cast<std::uint8_t>(keys_.size() - 1);
}

// The caller must have seen find give kNone, or the name gets a second section and lookups lose
// the first.
std::uint32_t ProfileDoc::addSection(std::uint32_t name) {
    const std::size_t chunk = name / kIndexChunk;
    if (chunk >= byName_.size()) byName_.resize(chunk + 1);
    if (!byName_[chunk]) {
        byName_[chunk] = std::make_unique_for_overwrite<std::uint32_t[]>(kIndexChunk);
        // The chunk comes uninitialized, and a stray number would pass for a section. Name
        // kIndexChunk + 5 lands in chunk 1, slot 5.
        std::fill_n(byName_[chunk].get(), kIndexChunk, kNone);
    }
    sections_.push_back({name, 0, nullptr});
    auto index = static_cast<std::uint32_t>(sections_.size() - 1);
    byName_[chunk][name % kIndexChunk] = index;
    return index;
}

// A given time must be the one that the value spells, since a packed item keeps the time and drops
// the text.
ProfileDoc::Encoding ProfileDoc::encodeWith(std::string_view shared, std::string_view value,
                                            const DateTime* time) {
    Encoding e;
    // A valid time with a four-digit year has a text of 29 bytes that parses back to it.
    const bool packable = time && time->valid && value.size() == 29 && time->nanoseconds >= 0 &&
                          time->nanoseconds <= 999999999;
    if (value == shared) {
        e.shared = true;
        e.size = 1;
    } else if (packable) {
        e.packed = true;
        e.time = *time;
        e.size = 2 + 12;
    } else if (parseDateTimeText(value, e.time)) {
        e.packed = true;
        e.size = 2 + 12;
    } else {
        // A short value of 3 bytes makes 5; a long one of 1000 makes 1006, with 4 bytes for its
        // length.
        e.size = value.size() < kPackedTime ? 2 + value.size() : 6 + value.size();
    }
    return e;
}

// Here `shared` must be the value that the reading doc keeps for keyId, since an equal value
// shrinks to a marker.
void ProfileDoc::encodeItem(std::string& out, std::uint8_t keyId, std::string_view value,
                            std::string_view shared) {
    const Encoding e = encodeWith(shared, value, nullptr);
    const std::size_t at = out.size();
    out.resize(at + e.size);
    putItem(out.data() + at, keyId, value, e);
}

// For a new name the items are taken by pointer, not copied: their bytes must live as long as the
// doc uses them, and their key ids must be this doc's own.
void ProfileDoc::joinSection(std::uint32_t name, char* items, std::uint32_t length) {
    if (find(name) == kNone) {
        Section& s = sections_[addSection(name)];
        s.items = length > 0 ? items : nullptr;
        s.itemsLength = length;
        return;
    }
    // Held already (a name that comes twice): the items go in one by one, as they would have.
    const Section parsed{name, length, items};
    ValueBuffer buffer;
    std::string value;
    forEachItem(parsed, buffer,
                [&](std::uint8_t keyId, std::string_view v, std::size_t, std::size_t) {
                    value.assign(v);  // a packed value lies in the buffer the next write reuses
                    writeName(name, keys_[keyId], value);
                    return false;
                });
}

// Needs e.size bytes at `at`. After the key id comes a tag: a length below kPackedTime, or one of
// the two marks kPackedTime and kLongValue.
void ProfileDoc::putItem(char* at, std::uint8_t keyId, std::string_view value, const Encoding& e) {
    if (e.shared) {
        at[0] = static_cast<char>(keyId | kShared);
        return;
    }
    at[0] = static_cast<char>(keyId);
    if (e.packed) {
        at[1] = static_cast<char>(kPackedTime);
        // Seconds fill bytes 2 to 9 and nanoseconds 10 to 13, copied bytewise because an item can
        // start at an unaligned address.
        std::memcpy(at + 2, &e.time.seconds, 8);
        std::memcpy(at + 10, &e.time.nanoseconds, 4);
        return;
    }
    char* bytes = at + 2;
    if (value.size() < kPackedTime) {
        at[1] = static_cast<char>(value.size());
    } else {
        at[1] = static_cast<char>(kLongValue);
        auto len = static_cast<std::uint32_t>(value.size());
        std::memcpy(at + 2, &len, 4);
        bytes = at + 6;
    }
    if (!value.empty()) std::memcpy(bytes, value.data(), value.size());
}

// Runs until f returns true. With onlyKey at 0 or above, f sees that key's items alone; it also
// gets each item's offset and full encoded size.
template <typename F>
void ProfileDoc::forEachItem(const Section& s, ValueBuffer& buffer, F&& f, int onlyKey) const {
    std::size_t pos = 0;
    while (pos < s.itemsLength) {
        const char* at = s.items + pos;
        const auto head = static_cast<std::uint8_t>(at[0]);
        const std::uint8_t keyId = head & ~kShared;
        if (head & kShared) {
            buffer.packed = false;
            buffer.shared = true;
            if ((onlyKey < 0 || keyId == onlyKey) &&
                f(keyId, std::string_view(shared_[keyId]), pos, std::size_t{1}))
                return;
            pos += 1;
            continue;
        }
        const auto tag = static_cast<std::uint8_t>(at[1]);
        std::size_t size;
        std::uint32_t len = 0;
        if (tag == kPackedTime) {
            size = 14;
        } else if (tag == kLongValue) {
            std::memcpy(&len, at + 2, 4);
            size = 6 + std::size_t{len};
        } else {
            size = 2 + std::size_t{tag};
        }
        // Stepping over comes before the value is built, so a search for one key never formats
        // another key's time.
        if (onlyKey >= 0 && keyId != onlyKey) {
            pos += size;
            continue;
        }
        std::string_view value;
        buffer.shared = false;
        buffer.packed = tag == kPackedTime;
        if (tag == kPackedTime) {
            buffer.time = DateTime{0, 0, true};
            std::memcpy(&buffer.time.seconds, at + 2, 8);
            std::memcpy(&buffer.time.nanoseconds, at + 10, 4);
            // With unpack off the value stays empty and the time is left in buffer.time.
            if (buffer.unpack)
                value = std::string_view(buffer.text, formatDateTime(buffer.text, buffer.time));
        } else if (tag == kLongValue) {
            value = std::string_view(at + 6, len);
        } else {
            value = std::string_view(at + 2, tag);
        }
        if (f(keyId, value, pos, size)) return;
        pos += size;
    }
}

// The outputs are set only on a match, so writeName's oldSize stays 0 for a missing key and its
// whole run is kept.
bool ProfileDoc::findItem(const Section& s, std::uint8_t keyId, std::string_view& value,
                          std::size_t& itemPos, std::size_t& itemSize, ValueBuffer& buffer) const {
    bool found = false;
    forEachItem(
        s, buffer,
        [&](std::uint8_t, std::string_view v, std::size_t pos, std::size_t size) {
            value = v, itemPos = pos, itemSize = size, found = true;
            return true;
        },
        keyId);
    return found;
}

}  // namespace runtime
