// The lines the viewer shows of its document: all of them in the file's order, or each
// section's lines sorted by path, less the lines a hide rule takes out. One index maps the rows
// on the screen to the file's lines; no line is copied or decoded to sort or hide it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "runtime/text/text.h"
#include "viewer/result_document.h"

namespace viewer {

// What the user asked to hide, in the program's code page.
struct HideRule {
    // A folder's full path without its last '/' ("" for "/"): the folder's own line and every
    // line under it.
    std::vector<runtime::Text> folders;
    // Any line that holds one of these, where it stands as whole characters.
    std::vector<runtime::Text> texts;
    bool empty() const { return folders.empty() && texts.empty(); }
};

// The texts typed into the hide box (UTF-8), separated by ";" or "；", since a path may well
// hold spaces; spaces around each are dropped. One that begins with "/" is a folder.
HideRule hideRuleOf(std::string_view typed);

// True when the rule hides a line with these bytes (headers are never asked about).
bool hides(const HideRule& rule, std::string_view line);

// Paths in the order of their folders' names, level by level: byte order of the code page
// with '/' before every other byte, so that a folder's lines stand together and right after
// the folders whose names its own name extends ("a/…" before "a b/…" and "a.txt").
bool pathLess(std::string_view a, std::string_view b);

class ShownLines {
public:
    // Every line of the document (which stays the caller's), in the file's order.
    explicit ShownLines(const ResultDocument& document);

    // Shows the lines sorted or in the file's order, without those the rule hides; headers
    // always stay, each where it stands. On running out of memory (std::bad_alloc) what was
    // shown stays as it was.
    void show(bool sorted, const HideRule& rule);
    // The document's lines changed: all of them again, in the file's order.
    void reset();

    std::size_t lineCount() const {
        return rows_ == Rows::file ? document_->lineCount() : rows().size();
    }
    std::string_view line(std::size_t row) const { return document_->line(fileLine(row)); }
    std::size_t fileLine(std::size_t row) const { return rows_ == Rows::file ? row : rows()[row]; }
    // The row that shows the file's line, or npos when it is hidden.
    std::size_t rowOf(std::size_t fileLine) const;
    static constexpr std::size_t npos = static_cast<std::size_t>(-1);
    // Up to n rows with the most bytes, longest first.
    std::vector<std::size_t> longestLines(std::size_t n) const;

    bool sorted() const { return sorted_; }
    // True when the rows are the file's lines in its order, all of them.
    bool asInFile() const { return rows_ == Rows::file; }
    // The section counts of the rows shown.
    const SectionCounts& counts() const { return counts_; }
    const ResultDocument& document() const { return *document_; }

private:
    // What the rows are: the file's lines themselves, sortedOrder_ or kept_.
    enum class Rows { file, sorted, kept };
    const std::vector<std::size_t>& rows() const {
        return rows_ == Rows::sorted ? sortedOrder_ : kept_;
    }
    const std::vector<std::size_t>& sortedOrder();

    const ResultDocument* document_;
    Rows rows_ = Rows::file;
    bool sorted_ = false;
    std::vector<std::size_t> sortedOrder_;  // every file line, each section sorted; made once
    std::vector<std::size_t> kept_;         // the file lines a hide rule leaves, in order
    SectionCounts counts_;
};

}  // namespace viewer
