/*
 * Stores a document as sections in the order they were added, each with its items packed in one
 * run of bytes. A write turns the section name into a pool id, finds the section's index through
 * byName_, and then extends the run or builds a new one. Reads and serialize walk the same run
 * through forEachItem. An item is one byte, the key id with kShared set, when its value equals the
 * one kept in shared_ for that key; otherwise the key id is followed by a four-byte length and the
 * value.
 */
#include "runtime/profile_doc.h"

#include <algorithm>
#include <cstring>

#include "runtime/profile_text.h"

namespace runtime {

std::uint32_t ProfileDoc::write(std::string_view section, std::string_view key,
                                std::string_view value) {
    std::uint8_t keyId;
    // Checked before the name is interned, so a write refused for too many keys adds no name to
    // the pool.
    if (!lookupKey(key, keyId) && keys_.size() >= kMaxKeys) return kNone;
    return writeName(names_->internRecent(section), key, value);
}

std::uint32_t ProfileDoc::writeName(std::uint32_t name, std::string_view key,
                                    std::string_view value) {
    std::uint8_t keyId;
    if (!lookupKey(key, keyId)) {
        if (keys_.size() >= kMaxKeys) return kNone;  // only a garbled file has that many keys
        keyId = internKey(key, value);
    }
    std::uint32_t index = find(name);
    if (index == kNone) index = addSection(name);
    Section& s = sections_[index];
    std::string_view old;
    // findItem leaves these untouched when the key is absent, so oldSize stays 0 and the whole run
    // is kept below.
    std::size_t itemPos, oldSize = 0;
    const bool has = findItem(s, keyId, old, itemPos, oldSize);
    if (has && old == value) return name;
    const bool shared = value == shared_[keyId];
    // One byte of key id, four of length, then the value: "abc" takes 8 bytes, or 1 when it is the
    // shared value.
    const std::size_t itemSize = shared ? 1 : 5 + value.size();
    // Growing in place works only for a new item whose run can be extended right at its end. A
    // section without items has no run yet and goes on to the allocation.
    if (!has && s.items && bytes_.canExtend(s.items + s.itemsLength, itemSize)) {
        bytes_.extend(itemSize);
        putItem(s.items + s.itemsLength, keyId, value, shared);
        s.itemsLength += static_cast<std::uint32_t>(itemSize);
        return name;
    }
    // Copy the items to the end without the old item and with the new one.
    const std::size_t keep = s.itemsLength - oldSize;
    // With items of 6, 1 and 8 bytes, replacing the second keeps 14: 6 are copied from the front,
    // 8 from offset 7, and the new item goes at 14. A changed item thus moves to the end, which is
    // also where serialize puts it.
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
    return name;
}

void ProfileDoc::addSection(std::string_view section) {
    const std::uint32_t name = names_->intern(section, hashOf(section));
    // A repeated header finds the section already there, so its later items join the earlier ones.
    if (find(name) == kNone) addSection(name);
}

bool ProfileDoc::read(std::string_view section, std::string_view key, std::string_view& value) {
    std::uint8_t keyId;
    // Looks the key up without adding it, so reading an unknown key leaves keys_ as it was.
    if (!lookupKey(key, keyId)) return false;
    const std::uint32_t name = names_->findRecent(section);
    if (name == kNone) return false;
    const std::uint32_t index = find(name);
    if (index == kNone) return false;
    std::size_t pos, size;
    return findItem(sections_[index], keyId, value, pos, size);
}

void ProfileDoc::serialize(const std::function<void(const std::string&)>& out) const {
    std::string line;
    for (std::size_t i = 0; i < sections_.size(); ++i) {
        // The same string is reused for each section, so the receiver must copy what it wants to
        // keep after the call.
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
    forEachItem(s, [&](std::uint8_t keyId, std::string_view value, std::size_t, std::size_t) {
        escapeField(out, keys_[keyId], true);
        out += '=';
        escapeField(out, value, false);
        out += "\r\n";
        // False lets the walk go on to the next item.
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
    // keys_ and shared_ grow together, since one id indexes both. The id must leave the kShared
    // bit clear, because putItem stores both in one byte.
    keys_.emplace_back(key);
    shared_.emplace_back(firstValue);
    return static_cast<std::uint8_t>(keys_.size() - 1);
}

std::uint32_t ProfileDoc::addSection(std::uint32_t name) {
    // Grows by at least half, so rising ids do not resize it each time: with 100 slots, id 100
    // gives max(101, 150) = 150. New slots hold kNone, meaning no section. The caller must have
    // checked that the name has no section yet.
    if (name >= byName_.size())
        byName_.resize(std::max<std::size_t>(name + 1, byName_.size() * 3 / 2), kNone);
    sections_.push_back({name, 0, nullptr});
    auto index = static_cast<std::uint32_t>(sections_.size() - 1);
    byName_[name] = index;
    return index;
}

void ProfileDoc::putItem(char* at, std::uint8_t keyId, std::string_view value, bool shared) {
    if (shared) {
        at[0] = static_cast<char>(keyId | kShared);
        return;
    }
    auto len = static_cast<std::uint32_t>(value.size());
    at[0] = static_cast<char>(keyId);
    // Copied with memcpy because items follow each other without padding, so the length may lie at
    // any address.
    std::memcpy(at + 1, &len, 4);
    if (len) std::memcpy(at + 5, value.data(), len);
}

// Calls f with key id, value, offset and full size of each item, and stops early when f returns
// true. The sizes must match what putItem wrote, or every later item would be read from the wrong
// place.
template <typename F>
void ProfileDoc::forEachItem(const Section& s, F&& f) const {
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
        if (f(keyId, std::string_view(s.items + pos + 5, len), pos, 5 + std::size_t{len})) return;
        pos += 5 + len;
    }
}

bool ProfileDoc::findItem(const Section& s, std::uint8_t keyId, std::string_view& value,
                          std::size_t& itemPos, std::size_t& itemSize) const {
    bool found = false;
    forEachItem(s, [&](std::uint8_t id, std::string_view v, std::size_t pos, std::size_t size) {
        if (id != keyId) return false;
        // The first match is enough: writeName replaces an existing item, so a key stands at most
        // once in a section.
        value = v, itemPos = pos, itemSize = size, found = true;
        return true;
    });
    return found;
}

}  // namespace runtime
