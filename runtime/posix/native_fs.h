// POSIX file-system calls on program texts. Paths longer than the kernel's limit are reached
// step by step through open folders, so a deep tree never loses an entry.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "runtime/text.h"

namespace runtime {

bool nativeStat(const Text& path, struct stat& st, bool followLinks);
int nativeOpen(const Text& path, int flags, mode_t mode = 0);
bool nativeUnlink(const Text& path);
// Removes a plain file or a link; never a folder or a device (an unlinked /dev/full would be
// recreated as a plain file by the next write). True when nothing stays at the path.
bool removePlainFile(const Text& path);
bool writeAll(int fd, const void* data, std::size_t size);

// For UTF-8 paths already converted.
int openUtf8(const std::string& path, int flags, mode_t mode = 0);
bool statUtf8(const std::string& path, struct stat& st, bool followLinks);

}  // namespace runtime
