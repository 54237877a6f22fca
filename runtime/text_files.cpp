// Text files for writing, the portable part: each open file's line buffer, its number and the
// first failure, which sticks. The platform opens, writes, closes and discards (output_file.h).
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "runtime/files.h"
#include "runtime/output_file.h"

namespace runtime {
namespace {

// Lines wait here until this much is held: one call to the system for many lines.
constexpr std::size_t kFlushAt = std::size_t{1} << 16;

struct TextFile {
    std::unique_ptr<OutputFile> out;
    std::string buffer;
    bool failed = false;

    // After a failed write nothing more is written: the file is not whole, whatever comes.
    void flush() {
        if (!buffer.empty() && !failed && !out->write(buffer.data(), buffer.size())) failed = true;
        buffer.clear();
    }
};

std::mutex gFilesMutex;
std::map<int, std::unique_ptr<TextFile>> gFiles;
int gNextFileNo = 1;

std::unique_ptr<TextFile> takeFile(int fileNo) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return nullptr;
    std::unique_ptr<TextFile> f = std::move(it->second);
    gFiles.erase(it);
    return f;
}

}  // namespace

int openForWriting(const Text& path, int mode, int share, std::span<const Text> keepOff) {
    std::unique_ptr<OutputFile> out = openOutputFile(path, mode, share, keepOff);
    if (!out) return 0;
    auto file = std::make_unique<TextFile>();
    file->out = std::move(out);
    std::lock_guard lock(gFilesMutex);
    const int no = gNextFileNo++;
    gFiles.emplace(no, std::move(file));
    return no;
}

bool writeLine(int fileNo, std::string_view text) {
    return writeLines(fileNo, std::span<const std::string_view>(&text, 1));
}

bool writeLines(int fileNo, std::span<const std::string_view> lines) {
    std::lock_guard lock(gFilesMutex);
    auto it = gFiles.find(fileNo);
    if (it == gFiles.end()) return false;
    TextFile& f = *it->second;
    for (const std::string_view text : lines) {
        f.buffer.append(text);
        f.buffer.append("\r\n");
        if (f.buffer.size() >= kFlushAt) f.flush();
        if (f.failed) return false;
    }
    return !f.failed;
}

bool closeFile(int fileNo) {
    std::unique_ptr<TextFile> f = takeFile(fileNo);
    if (!f) return false;
    f->flush();
    const bool closed = f->out->close();
    return closed && !f->failed;
}

bool closeOrDiscard(int fileNo, bool keep) {
    std::unique_ptr<TextFile> f = takeFile(fileNo);
    if (!f) return false;
    bool whole = keep && !f->failed;
    if (whole) {
        f->flush();
        whole = !f->failed;
    }
    if (whole) whole = f->out->close();
    if (!whole) f->out->discard();
    return whole;
}

}  // namespace runtime
