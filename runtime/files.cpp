// The portable file services: deletion, whole-file writes and the time text.
#include "runtime/files.h"

#include <cstdio>

#include "runtime/file_io.h"
#include "runtime/profile.h"

namespace runtime {

bool deleteFile(const Text& path) {
    profileForget(path);
    return removeOwnedFile(path);
}

bool writeBytes(const Text& path, const void* data, std::size_t size) {
    std::unique_ptr<FileWriter> out = createFile(path);
    if (!out) return false;
    const bool wrote = out->write(data, size);
    return out->commit() && wrote;
}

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

Text dateTimeText(const DateTime& t) {
    Text text;
    appendDateTimeText(text, t);
    return text;
}

void appendDateTimeText(Text& out, const DateTime& t) {
    if (!t.valid) {
        out += "0000-00-00 00:00:00.000000000";
        return;
    }
    std::int64_t days = t.seconds / 86400;
    std::int64_t secs = t.seconds % 86400;
    if (secs < 0) secs += 86400, --days;
    std::int64_t y;
    unsigned m, d;
    civilFromDays(days, y, m, d);
    // Formatted by hand: a pass writes one of these per file.
    char buf[40];
    char* p = buf;
    auto put = [&p](long long v, int width) {
        for (int i = width - 1; i >= 0; --i, v /= 10)
            p[i] = static_cast<char>('0' + v % 10);
        p += width;
    };
    if (y < 0 || y > 9999) {  // far from any real file time; the general form will do
        char wide[80];
        std::snprintf(wide, sizeof wide, "%04lld-%02u-%02u %02lld:%02lld:%02lld.%09d",
                      static_cast<long long>(y), m, d, static_cast<long long>(secs / 3600),
                      static_cast<long long>(secs / 60 % 60), static_cast<long long>(secs % 60),
                      t.nanoseconds);
        out += wide;
        return;
    }
    put(y, 4), *p++ = '-', put(m, 2), *p++ = '-', put(d, 2), *p++ = ' ';
    put(secs / 3600, 2), *p++ = ':', put(secs / 60 % 60, 2), *p++ = ':', put(secs % 60, 2);
    *p++ = '.', put(t.nanoseconds, 9);
    out.append(buf, p);
}

}  // namespace runtime
