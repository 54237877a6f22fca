// A text file as the viewer holds it: its bytes, untouched, and where each line starts, so a
// million lines cost one index and only the lines on the screen are ever decoded.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace viewer {

// What a result file lists under each of its headers.
struct SectionCounts {
    enum class Kind { plain, snapshot, twoFolder };
    Kind kind = Kind::plain;
    std::size_t added = 0, deleted = 0, modified = 0;  // snapshot comparison
    std::size_t onlyInB = 0, onlyInA = 0;              // two folders
    // The folders a pass could not read: a last section of either kind, written only when
    // there is one, so its count is shown only when the file has it.
    bool hasUnread = false;
    std::size_t unread = 0;
};

class ResultDocument {
public:
    // Takes the file's bytes. Lines end in LF, with the CR of a CR LF dropped; a last line
    // without an end still counts. The index may run out of memory (std::bad_alloc); the
    // document is then the caller's to drop.
    void setBytes(std::string bytes);

    std::size_t lineCount() const { return starts_.size(); }
    // The bytes of line i without its line end.
    std::string_view line(std::size_t i) const;
    const SectionCounts& counts() const { return counts_; }
    // The counts of some of the lines, the headers among them, in the order given: each line
    // counts under the last header before it in that order. The kind is the whole file's.
    SectionCounts countsOf(const std::vector<std::size_t>& lines) const;
    // True for one of the result file's header lines.
    static bool isHeader(std::string_view line);
    // Up to n lines with the most bytes, longest first: in the code page a byte is about half
    // the width of a Chinese character, so these are the widest lines too.
    std::vector<std::size_t> longestLines(std::size_t n) const;

private:
    std::string bytes_;
    std::vector<std::size_t> starts_;
    SectionCounts counts_;
};

}  // namespace viewer
