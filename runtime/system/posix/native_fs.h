// POSIX file-system calls on program texts. Paths longer than the kernel's limit are reached
// step by step through open folders, so a deep tree never loses an entry. A text that holds a
// NUL byte names no file: the system would read it only up to the NUL, which is another path,
// so every call here fails on it (errno EINVAL) without touching anything.
#pragma once

#include <sys/stat.h>

#include <cstddef>
#include <string>

#include "runtime/text/text.h"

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
bool unlinkUtf8(const std::string& path);

// When the path names a file directly in the folder that holdOwnFolder holds (file_io.h): a new
// descriptor of that folder as it was opened and checked, and the file's name in `leaf`
// (UTF-8); else -1 and nothing done. The caller closes it.
int openHeldParent(const Text& path, std::string& leaf);
// The same for the folder itself, opened for reading its entries (UTF-8 as the system names it).
int openHeldFolder(const std::string& folder);

// The folder that holds the path's last name, opened for use with the *at calls (O_PATH), and
// that name in `leaf` (UTF-8). -1 with errno set on failure, also when the path ends in a
// separator or in "." or "..", which name no file of a folder. The caller closes it.
int openParentFolder(const Text& path, std::string& leaf);

}  // namespace runtime
