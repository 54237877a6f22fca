// The kernel's own file systems (proc, sysfs, devtmpfs, cgroup …), whose entries are the state
// of the running system, not anybody's files: a walk does not enter them below its root, and a
// result is never written into one.
#pragma once

#include <sys/types.h>

#include <vector>

namespace runtime {

// The devices of the mounts of kernel file systems in this thread's mount table, sorted. The
// type named in the table decides: devtmpfs says TMPFS_MAGIC to statfs, as a real tmpfs does.
std::vector<dev_t> kernelFileSystemDevices();

}  // namespace runtime
