#include "runtime/walk/posix/kernel_fs.h"

#include <fcntl.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>
#include <string_view>

namespace runtime {
namespace {

// File systems of the kernel's own making: their entries are the state of the running system
// (processes, devices, control groups, tunables), not files that anybody put there.
constexpr std::array<std::string_view, 30> kKernelFileSystems = {
    "proc",     "sysfs",    "devtmpfs",   "devpts",     "cgroup",     "cgroup2",
    "cpuset",   "debugfs",  "tracefs",    "securityfs", "bpf",        "pstore",
    "configfs", "efivarfs", "mqueue",     "hugetlbfs",  "fusectl",    "binfmt_misc",
    "autofs",   "nsfs",     "rpc_pipefs", "selinuxfs",  "smackfs",    "nfsd",
    "resctrl",  "xenfs",    "usbfs",      "devfs",      "oprofilefs", "apparmorfs"};

bool isKernelFileSystem(std::string_view type) {
    return std::find(kKernelFileSystems.begin(), kKernelFileSystems.end(), type) !=
           kKernelFileSystems.end();
}

}  // namespace

// Each line of the table: "id parent major:minor root mount-point options [optional fields] -
// type source options".
std::vector<dev_t> kernelFileSystemDevices() {
    std::vector<dev_t> devices;
    // The calling thread's own mounts: a thread may have a mount namespace of its own.
    int fd = ::open("/proc/thread-self/mountinfo", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) fd = ::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return devices;
    std::string table;
    char buffer[16384];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        table.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::string_view rest(table);
    while (!rest.empty()) {
        const std::size_t eol = rest.find('\n');
        const std::string_view line = rest.substr(0, eol);
        rest.remove_prefix(eol == std::string_view::npos ? rest.size() : eol + 1);
        // The third field is the device, the first after " - " the type.
        std::size_t at = line.find(' ');
        at = at == std::string_view::npos ? at : line.find(' ', at + 1);
        const std::size_t sep = line.find(" - ");
        if (at == std::string_view::npos || sep == std::string_view::npos) continue;
        const std::string_view device = line.substr(at + 1, line.find(' ', at + 1) - at - 1);
        std::string_view type = line.substr(sep + 3);
        type = type.substr(0, type.find(' '));
        const std::size_t colon = device.find(':');
        if (colon == std::string_view::npos || !isKernelFileSystem(type)) continue;
        unsigned major = 0, minor = 0;
        bool digits = colon > 0 && colon + 1 < device.size();
        for (char c : device.substr(0, colon)) {
            digits = digits && c >= '0' && c <= '9';
            major = major * 10 + static_cast<unsigned>(c - '0');
        }
        for (char c : device.substr(colon + 1)) {
            digits = digits && c >= '0' && c <= '9';
            minor = minor * 10 + static_cast<unsigned>(c - '0');
        }
        if (digits) devices.push_back(makedev(major, minor));
    }
    std::sort(devices.begin(), devices.end());
    devices.erase(std::unique(devices.begin(), devices.end()), devices.end());
    return devices;
}

}  // namespace runtime
