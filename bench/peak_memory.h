// The bench programs' memory figures, read from /proc/self/status (Linux).
#pragma once

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace bench {

// A field of /proc/self/status in KB ("VmHWM", "VmRSS"), -1 when absent.
inline long statusKb(const char* field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Resets the peak to the present size (Linux 4.0 on); returns the size the peak starts from.
inline long startPeak() {
    std::ofstream("/proc/self/clear_refs") << "5";
    return statusKb("VmHWM");
}

}  // namespace bench
