/*
 * Indexes a text file by line and counts what a result file lists under each header. setBytes
 * makes one pass that records where lines start and, on the way, tallies lines under the last
 * header seen. line() cuts a view out of the stored bytes by that index, and countsOf repeats the
 * tally for a chosen set of lines through it. Both tallies recognise headers with headerOf, so
 * they agree on what a header is.
 */
#include "viewer/result_document.h"

#include <algorithm>
#include <cstring>

#include "runtime/system/out_of_memory.h"
#include "runtime/text/text.h"

namespace viewer {
namespace {

// kUnread must stay last, because the tally arrays have kUnread + 1 places. kNone takes the lines
// before the first header; that tally is never reported.
enum Section { kNone, kAdded, kDeleted, kModified, kOnlyInB, kOnlyInA, kUnread };
using Kind = SectionCounts::Kind;

struct Header {
    std::string bytes;  // in the code page, as the tool writes it
    Section section;
    Kind kind;  // the comparison that writes it
};

// Built on first use, because the conversion to the code page happens at run time.
const std::vector<Header>& headers() {
    static const std::vector<Header> table = {
        {runtime::fromUtf8("*********新增的文件*********"), kAdded, Kind::snapshot},
        {runtime::fromUtf8("*********被删除的文件*********"), kDeleted, Kind::snapshot},
        {runtime::fromUtf8("*********被修改过的文件*********"), kModified, Kind::snapshot},
        {runtime::fromUtf8("*********无法读取的文件夹*********"), kUnread, Kind::snapshot},
        {runtime::fromUtf8("**B文件夹有A文件夹无的文件**"), kOnlyInB, Kind::twoFolder},
        {runtime::fromUtf8("**A文件夹有B文件夹无的文件**"), kOnlyInA, Kind::twoFolder},
        {runtime::fromUtf8("**无法读取的文件夹**"), kUnread, Kind::twoFolder},
    };
    return table;
}

// The first-character test spares ordinary lines the comparison with the whole table. A match must
// be exact, so the caller strips the line end first.
const Header* headerOf(std::string_view line) {
    if (line.empty() || line[0] != '*') return nullptr;
    for (const Header& h : headers())
        if (line == h.bytes) return &h;
    return nullptr;
}

}  // namespace

bool ResultDocument::isHeader(std::string_view line) {
    return headerOf(line) != nullptr;
}

// Replacing the bytes ends the life of views that line() returned earlier.
void ResultDocument::setBytes(std::string bytes) {
    bytes_ = std::move(bytes);
    starts_.clear();
    counts_ = SectionCounts();
    runtime::allocationPoint(runtime::AllocationSite::LineIndex);
    // A first guess of 48 bytes a line: 4800 bytes reserve 101 places. With shorter lines the
    // vector grows as usual.
    starts_.reserve(bytes_.size() / 48 + 1);
    const char* const base = bytes_.data();
    const std::size_t size = bytes_.size();
    std::size_t counted[kUnread + 1] = {};
    bool snapshot = false, twoFolder = false, unread = false;
    Section section = kNone;
    // An LF as the last byte starts no further line: "a\nb\n" gives the starts 0 and 2. Without a
    // final LF, end is size and the step to end + 1 leaves the loop.
    for (std::size_t at = 0; at < size;) {
        starts_.push_back(at);
        const void* lf = std::memchr(base + at, '\n', size - at);
        const std::size_t end =
            lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - base) : size;
        if (base[at] == '*') {
            std::size_t stop = end;
            if (stop > at && base[stop - 1] == '\r') --stop;
            if (const Header* h = headerOf(std::string_view(base + at, stop - at))) {
                section = h->section;
                snapshot |= h->kind == Kind::snapshot;
                twoFolder |= h->kind == Kind::twoFolder;
                // Set by the header itself, so it holds even if no line follows it.
                unread |= h->section == kUnread;
                at = end + 1;
                continue;
            }
        }
        ++counted[section];
        at = end + 1;
    }
    // Without a header, or with headers of both kinds, it is not a result of ours.
    if (snapshot == twoFolder) return;
    // Reached with headers of exactly one kind; otherwise counts_ keeps its reset state,
    // Kind::plain with zeros.
    counts_.kind = snapshot ? Kind::snapshot : Kind::twoFolder;
    counts_.added = counted[kAdded];
    counts_.deleted = counted[kDeleted];
    counts_.modified = counted[kModified];
    counts_.onlyInB = counted[kOnlyInB];
    counts_.onlyInA = counted[kOnlyInA];
    counts_.hasUnread = unread;
    counts_.unread = counted[kUnread];
}

std::string_view ResultDocument::line(std::size_t i) const {
    const std::size_t begin = starts_[i];
    std::size_t end = i + 1 < starts_.size() ? starts_[i + 1] - 1 : bytes_.size();
    if (end > begin && bytes_[end - 1] == '\n') --end;  // the last line, ended
    if (end > begin && bytes_[end - 1] == '\r') --end;
    return std::string_view(bytes_).substr(begin, end - begin);
}

std::vector<std::size_t> ResultDocument::longestLines(std::size_t n) const {
    std::vector<std::pair<std::size_t, std::size_t>> best;  // (length, line), shortest first
    for (std::size_t i = 0; i < lineCount(); ++i) {
        const std::size_t len =
            (i + 1 < starts_.size() ? starts_[i + 1] : bytes_.size()) - starts_[i];
        // A line that only ties with the shortest kept one does not replace it.
        if (best.size() == n && len <= best.front().first) continue;
        best.emplace_back(len, i);
        std::push_heap(best.begin(), best.end(), std::greater<>());
        if (best.size() > n) {
            std::pop_heap(best.begin(), best.end(), std::greater<>());
            best.pop_back();
        }
    }
    std::sort(best.begin(), best.end(), std::greater<>());
    std::vector<std::size_t> lines;
    lines.reserve(best.size());
    for (const auto& b : best)
        lines.push_back(b.second);
    return lines;
}

// The tally starts at kNone, so chosen lines count nowhere until a header comes up in the list.
SectionCounts ResultDocument::countsOf(const std::vector<std::size_t>& lines) const {
    std::size_t counted[kUnread + 1] = {};
    Section section = kNone;
    for (const std::size_t i : lines) {
        const std::string_view text = line(i);
        if (const Header* h = headerOf(text)) {
            section = h->section;
            continue;
        }
        ++counted[section];
    }
    // Of the same kind as the whole file: a part of a result is read as the result is.
    SectionCounts c = counts_;
    // hasUnread, like the kind, stays as the whole file has it, so a part may show an unread count
    // of 0.
    c.added = counted[kAdded];
    c.deleted = counted[kDeleted];
    c.modified = counted[kModified];
    c.onlyInB = counted[kOnlyInB];
    c.onlyInA = counted[kOnlyInA];
    c.unread = counted[kUnread];
    return c;
}

}  // namespace viewer
