// A list control of the window that is never shown: an ordered list of texts that the
// workers use directly. Positions are 0-based; a position outside the list reads as "".
// Between jobs the list waits packed (pack()), unpacked again by the next change.
#pragma once

#include "runtime/system/parts.h"
#include "runtime/text/text_list.h"

namespace runtime {

class ListControl {
public:
    void clear() { items_.clear(); }
    int count() const { return static_cast<int>(items_.size()); }
    Text item(int pos) const {
        if (pos < 0 || pos >= count()) return Text();
        return items_.at(static_cast<std::size_t>(pos));
    }
    void append(std::string_view t) { items_.append(t); }
    void removeAt(int pos) {
        if (pos >= 0 && pos < count()) items_.removeAt(static_cast<std::size_t>(pos));
    }

    const TextArray& items() { return items_.items(); }
    // Replaces the items with these texts, in their order, without copying them.
    void assign(TextArray&& texts) { items_.assign(std::move(texts)); }
    // The items kept in a small part of their bytes while the window waits (TextList::pack),
    // packed on a few threads.
    void pack() { items_.pack(runInParts); }
    // The same, with `same` packed too: once, when it holds the items' array (a copy of it).
    void packWith(TextList& same) { TextList::packTogether(items_, same, runInParts); }
    bool packed() const { return items_.packed(); }

private:
    TextList items_;
};

}  // namespace runtime
