// Feeds arbitrary bytes to the profile reader as a snapshot file left over from an earlier
// run: whatever it holds, listing, reading, rewriting and reading back must not crash, and a
// rewritten file must read back the same.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "runtime/profile/profile.h"

namespace {
std::string scratchFile() {
    static std::string path = [] {
        char tmpl[] = "/tmp/tobrik-fuzz-XXXXXX";
        int fd = mkstemp(tmpl);
        if (fd >= 0) close(fd);
        return std::string(tmpl);
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = scratchFile();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    runtime::profileForget(file);
    runtime::TextArray names = runtime::profileSections(file);
    std::string values;
    for (std::size_t i = 0; i < names.size(); ++i) {
        values += runtime::profileRead(file, names.view(i), "Tobrik");
        values += '\n';
        runtime::profileHas(file, names.view(i), "", "");
    }
    // Rewrite what was read, then read the file back from disk: the same names and values.
    runtime::profileWrite(file, "extra]=\n", "k", "v");
    if (!runtime::profileFlush(file)) std::abort();
    runtime::profileForget(file);
    runtime::TextArray again = runtime::profileSections(file);
    if (again.size() < names.size() || again.size() > names.size() + 1) std::abort();
    std::string valuesAgain;
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (again.view(i) != names.view(i)) std::abort();
        valuesAgain += runtime::profileRead(file, names.view(i), "Tobrik");
        valuesAgain += '\n';
    }
    if (values != valuesAgain) std::abort();
    runtime::profileForget(file);
    return 0;
}
