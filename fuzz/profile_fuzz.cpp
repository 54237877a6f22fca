// Feeds arbitrary bytes to the profile reader as a snapshot file left over from an earlier
// run: whatever it holds, listing, reading, rewriting and reading back must not crash, and a
// rewritten file must read back the same. The file read in pieces on threads must be what the
// parser makes of it line by line, wherever the pieces fall.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "runtime/profile/name_pool.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_doc.h"
#include "runtime/profile/profile_read.h"
#include "runtime/profile/profile_text.h"
#include "runtime/system/file_io.h"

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
std::string textOf(const runtime::ProfileDoc& doc) {
    std::string out;
    doc.serialize([&](const std::string& s) { out += s; });
    return out;
}

// The pieces' sizes come from the input's first bytes, so the fuzzer moves them too.
void piecesAgainstParser(const std::string& file, const std::uint8_t* data, std::size_t size) {
    auto pool = std::make_shared<runtime::NamePool>();
    runtime::ProfileDoc serial(pool), pieces(pool);
    runtime::ProfileParser parser(serial);
    parser.feed(std::string_view(reinterpret_cast<const char*>(data), size));
    parser.finish();
    const auto reader = runtime::openFileReader(file);
    if (!reader) std::abort();
    runtime::ReadPieces sizes;
    sizes.firstBytes = 1 + (size > 0 ? data[0] % 64 : 0);
    sizes.bytes = 1 + (size > 1 ? data[1] % 64 : 0);
    sizes.threads = size > 2 ? data[2] % 4 : 0;
    runtime::readProfile(*reader, pieces, *pool, sizes);
    if (textOf(pieces) != textOf(serial)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file = scratchFile();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
    piecesAgainstParser(file, data, size);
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
