// A file's time on Linux: the entry's own (a link's, not its target's), to the nanosecond.
#include "runtime/walk/modification_time.h"

#include <sys/stat.h>

#include <cstdint>

#include "runtime/system/posix/native_fs.h"

namespace runtime {

DateTime modificationTime(const Text& path) {
    DateTime t;
    struct stat st;
    if (!nativeStat(path, st, false)) return t;
    t.seconds = st.st_mtim.tv_sec;
    t.nanoseconds = static_cast<std::int32_t>(st.st_mtim.tv_nsec);
    t.valid = true;
    return t;
}

}  // namespace runtime
