// A list control of the window that is never shown: an ordered list of texts that the
// workers use directly. Positions are 0-based; a position outside the list reads as "".
#pragma once

#include "runtime/text/text_array.h"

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
        if (pos >= 0) items_.removeAt(static_cast<std::size_t>(pos));
    }

    const TextArray& items() const { return items_; }
    // Replaces the items with these texts, in their order, without copying them.
    void assign(TextArray&& texts) { items_ = std::move(texts); }

private:
    TextArray items_;
};

}  // namespace runtime
