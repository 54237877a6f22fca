// A file's time on Windows: the entry's own attributes (a link's time, not its target's).
#include <windows.h>

#include "runtime/system/win32/long_path.h"
#include "runtime/walk/modification_time.h"
#include "runtime/walk/win32/file_time.h"

namespace runtime {

DateTime modificationTime(const Text& path) {
    DateTime t;
    WIN32_FILE_ATTRIBUTE_DATA data;
    // The entry's own attributes: a link's time, not its target's.
    if (!GetFileAttributesExW(systemPath(path).c_str(), GetFileExInfoStandard, &data)) return t;
    return dateTimeOf(data.ftLastWriteTime);
}

}  // namespace runtime
