// File times and their text, the one form the snapshot files keep them in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

struct DateTime {
    std::int64_t seconds = 0;      // since 1970-01-01 00:00:00 UTC
    std::int32_t nanoseconds = 0;  // 0..999,999,999
    bool valid = false;            // false when the time could not be read
};

// "YYYY-MM-DD hh:mm:ss.nnnnnnnnn" in UTC: one fixed form, never empty, a function of the time
// alone. A time that could not be read has a text of its own that no real time has.
Text dateTimeText(const DateTime& t);
// The same text appended to `out` (a pass makes one per file).
void appendDateTimeText(Text& out, const DateTime& t);
// The same text into `out`, which has room for kTimeTextMax bytes; its length.
inline constexpr std::size_t kTimeTextMax = 80;
std::size_t formatDateTime(char* out, const DateTime& t);
// The valid time whose text is exactly `text` in its four-digit-year form; false for any other
// text (the profile files keep such times in 12 bytes instead of 29).
bool parseDateTimeText(std::string_view text, DateTime& t);

}  // namespace runtime
