// Inside the runtime: the questions that the reads of many items ask of each name, answered
// as the single reads (profile.h) would answer them. They change nothing, so several threads
// may ask at once while the profile lock keeps the docs as they are; each asker keeps its own
// `near`, the last name id it found (names mostly come in the order the pool holds them).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "runtime/profile/profile_doc.h"

namespace runtime {

// Would reading the item `key` of a section give exactly `value` (profileHas)?
class HasValue {
public:
    HasValue(const ProfileDoc& doc, std::string_view key, std::string_view value)
        : doc_(doc), value_(value) {
        hasKey_ = doc.keyId(key, keyId_);
        // The presence marker is every entry's shared value: compared once, not once an entry.
        sharedIsValue_ = hasKey_ && doc.sharedValue(keyId_) == value_;
    }
    bool operator()(std::string_view name, std::uint32_t& near) const {
        if (!hasKey_) return value_.empty();  // no item has the key
        return answer(doc_.readKeyNear(name, keyId_, v_, buffer_, near));
    }
    // The same for a name known by its id in the doc's pool.
    bool byId(std::uint32_t name) const {
        if (!hasKey_) return value_.empty();
        return answer(doc_.readKeyOf(name, keyId_, v_, buffer_));
    }

private:
    bool answer(bool found) const {
        if (!found) return value_.empty();
        return buffer_.shared ? sharedIsValue_ : v_ == value_;
    }
    const ProfileDoc& doc_;
    std::string value_;
    std::uint8_t keyId_ = 0;
    bool hasKey_ = false;
    bool sharedIsValue_ = false;
    mutable std::string_view v_;
    mutable ValueBuffer buffer_;  // one asker per object
};

// Does the item `key` read as a text that is not empty in both docs, and do the two differ?
class ValuesDiffer {
public:
    ValuesDiffer(const ProfileDoc& a, const ProfileDoc& b, std::string_view key) : a_(a), b_(b) {
        hasKey_ = a.keyId(key, keyA_) && b.keyId(key, keyB_);
        // Docs of one pool know a name by one id: it is looked up once for both.
        onePool_ = a.sharesNames(b);
        // Two packed times are compared as times: equal times have equal texts and no other.
        bufferA_.unpack = bufferB_.unpack = false;
    }
    bool operator()(std::string_view name, std::uint32_t& nearA, std::uint32_t& nearB) const {
        if (!hasKey_) return false;  // no item has the key
        std::string_view va, vb;
        if (onePool_) {
            const std::uint32_t id = a_.names().findNear(name, nearA);
            if (id == kNone || !a_.readKeyOf(id, keyA_, va, bufferA_) ||
                !b_.readKeyOf(id, keyB_, vb, bufferB_))
                return false;
        } else if (!a_.readKeyNear(name, keyA_, va, bufferA_, nearA) ||
                   !b_.readKeyNear(name, keyB_, vb, bufferB_, nearB)) {
            return false;
        }
        if ((!bufferA_.packed && va.empty()) || (!bufferB_.packed && vb.empty())) return false;
        if (bufferA_.packed && bufferB_.packed)
            return bufferA_.time.seconds != bufferB_.time.seconds ||
                   bufferA_.time.nanoseconds != bufferB_.time.nanoseconds;
        return text(va, bufferA_) != text(vb, bufferB_);
    }

private:
    static std::string_view text(std::string_view v, ValueBuffer& buffer) {
        return buffer.packed
                   ? std::string_view(buffer.text, formatDateTime(buffer.text, buffer.time))
                   : v;
    }
    const ProfileDoc& a_;
    const ProfileDoc& b_;
    std::uint8_t keyA_ = 0, keyB_ = 0;
    bool hasKey_ = false;
    bool onePool_ = false;
    mutable ValueBuffer bufferA_, bufferB_;  // one asker per object
};

}  // namespace runtime
