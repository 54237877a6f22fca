// The time text: one fixed form, formatted and read back by hand (a pass writes one per file).
#include "runtime/text/date_time.h"

#include <algorithm>
#include <cstdio>
#include <string_view>

namespace runtime {

namespace {

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y = static_cast<std::int64_t>(yoe) + era * 400 + (m <= 2);
}

}  // namespace

std::size_t formatDateTime(char* buf, const DateTime& t) {
    if (!t.valid) {
        constexpr std::string_view kNoTime = "0000-00-00 00:00:00.000000000";
        kNoTime.copy(buf, kNoTime.size());
        return kNoTime.size();
    }
    std::int64_t days = t.seconds / 86400;
    std::int64_t secs = t.seconds % 86400;
    if (secs < 0) secs += 86400, --days;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    if (y < 0 || y > 9999) {  // far from any real file time; the general form will do
        const int n =
            std::snprintf(buf, kTimeTextMax, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%09d",
                          static_cast<long long>(y), m, d, static_cast<long long>(secs / 3600),
                          static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60),
                          t.nanoseconds);
        return n < 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(n), kTimeTextMax - 1);
    }
    // Formatted by hand: a pass writes one of these per file.
    char* p = buf;
    auto put = [&p](long long v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            p[i] = static_cast<char>('0' + v % 10);
        p += width;
    };
    put(y, 4), *p++ = '-', put(m, 2), *p++ = '-', put(d, 2), *p++ = ' ';
    put(secs / 3600, 2), *p++ = ':', put(secs / 60 % 60, 2), *p++ = ':', put(secs % 60, 2);
    *p++ = '.', put(t.nanoseconds, 9);
    return static_cast<std::size_t>(p - buf);
}

namespace {

// Days since 1970-01-01 of a civil date (the inverse of civilFromDays).
std::int64_t daysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// In the proleptic Gregorian calendar, as civilFromDays counts.
unsigned daysInMonth(long long y, long long m) {
    constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

}  // namespace

bool parseDateTimeText(std::string_view text, DateTime& t) {
    // "YYYY-MM-DD hh:mm:ss.nnnnnnnnn"
    if (text.size() != 29 || text[4] != '-' || text[7] != '-' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':' || text[19] != '.')
        return false;
    auto number = [&](std::size_t at, std::size_t width, long long& v) {
        v = 0;
        for (std::size_t i = at; i < at + width; ++i) {
            if (text[i] < '0' || text[i] > '9') return false;
            v = v * 10 + (text[i] - '0');
        }
        return true;
    };
    long long y, mo, d, h, mi, s, ns;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) ||
        !number(14, 2, mi) || !number(17, 2, s) || !number(20, 9, ns))
        return false;
    if (mo < 1 || mo > 12 || h > 23 || mi > 59 || s > 59) return false;
    // A day past the month's end would come back as another date: only the exact text counts.
    // Every other field of four-digit years comes back as it was (a snapshot file holds a
    // million of these; formatting each back to compare would cost more than the rest).
    if (d < 1 || d > daysInMonth(y, mo)) return false;
    t = DateTime{daysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 +
                     h * 3600 + mi * 60 + s,
                 static_cast<std::int32_t>(ns), true};
    return true;
}

Text dateTimeText(const DateTime& t) {
    Text text;
    appendDateTimeText(text, t);
    return text;
}

void appendDateTimeText(Text& out, const DateTime& t) {
    char buf[kTimeTextMax];
    out.append(buf, formatDateTime(buf, t));
}

}  // namespace runtime
