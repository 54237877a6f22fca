/*
 * Turns the user's choice of order and hide rule into a list of file line numbers, so that a row
 * on the screen is looked up, not stored. show() takes the order from sortedOrder(), which sorts
 * each section through sortKeys() and pathLess() and keeps the result, then drops the lines for
 * which hides() is true. The rule itself comes from hideRuleOf(), which splits the typed UTF-8 and
 * converts it to the lines' code page. rowOf() and longestLines() answer from whichever list rows_
 * names. reset() must follow a change of the document, since a kept order is redone only when the
 * line count differs.
 */
#include "viewer/shown_lines.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <system_error>
#include <utility>

#include "runtime/system/threads.h"
#include "runtime/system/usable_cores.h"
#include "runtime/text/gb18030.h"

namespace viewer {
namespace {

constexpr std::string_view kFullWidthSemicolon = "\xEF\xBC\x9B";  // "；"
constexpr std::string_view kIdeographicSpace = "\xE3\x80\x80";    // "　"

// Takes one character off per turn until neither end has a space, so mixed runs of both widths go.
// The ideographic space is three bytes long and is removed whole.
std::string_view trimmed(std::string_view s) {
    for (;;) {
        if (!s.empty() && (s.front() == ' ' || s.front() == '\t')) {
            s.remove_prefix(1);
        } else if (s.starts_with(kIdeographicSpace)) {
            s.remove_prefix(kIdeographicSpace.size());
        } else if (!s.empty() && (s.back() == ' ' || s.back() == '\t')) {
            s.remove_suffix(1);
        } else if (s.ends_with(kIdeographicSpace)) {
            s.remove_suffix(kIdeographicSpace.size());
        } else {
            return s;
        }
    }
}

// True when a character of the line starts at byte `at`: a byte of a text found there could
// otherwise be the second byte of a two-byte character ("A" is the second half of "丒").
bool startsCharacter(std::string_view line, std::size_t at) {
    // The walk has to begin at the line's start, as a byte alone does not tell whether it is a
    // second half. A byte that decodes to nothing counts as one, which keeps the loop moving. With
    // a two-byte character at 4, i goes from 4 to 6, so `at` 5 gives false.
    std::size_t i = 0;
    while (i < at) {
        char32_t cp = 0;
        const std::size_t n = runtime::gbDecode(line.substr(i), cp);
        i += n == 0 ? 1 : n;
    }
    return i == at;
}

// After a hit inside a character the search goes on one byte later, so a true hit that overlaps it
// is still found. An empty text would match every line; hideRuleOf() skips empty parts.
bool holds(std::string_view line, std::string_view text) {
    for (std::size_t at = line.find(text); at != std::string_view::npos;
         at = line.find(text, at + 1))
        if (startsCharacter(line, at)) return true;
    return false;
}

// "/a/b" takes "/a/b" and "/a/b/c" but not "/a/bc". The empty folder takes every line that begins
// with '/', but not an empty line.
bool under(std::string_view line, std::string_view folder) {
    if (!line.starts_with(folder)) return false;
    if (line.size() == folder.size()) return !folder.empty();
    return line[folder.size()] == '/';
}

// A line to sort: its bytes and where it stands in the file.
struct SortKey {
    // Borrowed from the document: its lines must stay in place until the sort is over.
    const char* bytes;
    std::size_t size;
    std::size_t line;
};

bool keyLess(const SortKey& a, const SortKey& b) {
    return pathLess(std::string_view(a.bytes, a.size), std::string_view(b.bytes, b.size));
}

// Runs the tasks at once, the first on this thread; a task whose thread cannot start runs here
// too, after the others have started.
void runTogether(std::vector<std::function<void()>>& tasks) {
    // There must be at least one task, as index 0 runs without a test. The tasks overlap in time,
    // so no two may write the same elements; all have ended when the joins are done.
    std::vector<runtime::Thread> threads;
    std::vector<std::size_t> here{0};
    threads.reserve(tasks.size());
    for (std::size_t i = 1; i < tasks.size(); ++i) {
        try {
            threads.emplace_back(runtime::kHelperStack, tasks[i]);
        } catch (const std::system_error&) {
            here.push_back(i);
        }
    }
    for (const std::size_t i : here)
        tasks[i]();
    for (runtime::Thread& t : threads)
        t.join();
}

// A million paths take a core a good part of a second to sort: parts are sorted on as many
// cores as there are (up to 8), then merged pairwise, each round's merges at once too.
void sortKeys(std::vector<SortKey>& keys) {
    constexpr std::size_t kSmall = 1 << 16;  // below this, threads cost more than they save
    const std::size_t parts =
        keys.size() < kSmall ? 1 : std::clamp<std::size_t>(runtime::usableCores(), 1, 8);
    if (parts == 1) {
        std::sort(keys.begin(), keys.end(), keyLess);
        return;
    }
    std::vector<std::size_t> bounds(parts + 1);
    // For 100000 keys in 3 parts the bounds are 0, 33333, 66666 and 100000: rounding loses no key,
    // as each part begins where the one before it ends.
    for (std::size_t i = 0; i <= parts; ++i)
        bounds[i] = keys.size() * i / parts;
    std::vector<std::function<void()>> tasks;
    for (std::size_t i = 0; i < parts; ++i)
        tasks.emplace_back([&keys, from = bounds[i], to = bounds[i + 1]] {
            std::sort(keys.begin() + static_cast<std::ptrdiff_t>(from),
                      keys.begin() + static_cast<std::ptrdiff_t>(to), keyLess);
        });
    runTogether(tasks);
    std::vector<SortKey> other(keys.size());
    std::vector<SortKey>* from = &keys;
    std::vector<SortKey>* to = &other;
    // Each round merges neighbouring runs of `width` parts from one buffer into the other, then
    // the buffers change roles. With 3 parts, the first round merges parts 0 and 1 and copies part
    // 2, whose partner is empty; the second merges the result with part 2.
    for (std::size_t width = 1; width < parts; width *= 2) {
        tasks.clear();
        for (std::size_t i = 0; i < parts; i += 2 * width) {
            const std::size_t a = bounds[i], b = bounds[std::min(i + width, parts)],
                              c = bounds[std::min(i + 2 * width, parts)];
            tasks.emplace_back([from, to, a, b, c] {
                const auto at = [](std::vector<SortKey>* v, std::size_t k) {
                    return v->begin() + static_cast<std::ptrdiff_t>(k);
                };
                std::merge(at(from, a), at(from, b), at(from, b), at(from, c), at(to, a), keyLess);
            });
        }
        runTogether(tasks);
        std::swap(from, to);
    }
    // After an odd number of rounds (one for 2 parts, three for 8) the sorted keys stand in
    // `other`.
    if (from != &keys) keys.swap(other);
}

}  // namespace

HideRule hideRuleOf(std::string_view typed) {
    HideRule rule;
    while (!typed.empty()) {
        const std::size_t semicolon = typed.find(';');
        const std::size_t wide = typed.find(kFullWidthSemicolon);
        // npos is the largest value, so the minimum is the nearer separator, or npos when neither
        // is left and the rest is the last part.
        const std::size_t end = std::min(semicolon, wide);
        std::string_view part = trimmed(typed.substr(0, end));
        typed = end == std::string_view::npos
                    ? std::string_view()
                    : typed.substr(end + (end == wide ? kFullWidthSemicolon.size() : 1));
        if (part.empty()) continue;
        // "/data/tmp/ ; .bak" gives the folder "/data/tmp" and the text ".bak". A lone "/" loses
        // its only byte and becomes the empty folder.
        if (part.front() == '/') {
            while (!part.empty() && part.back() == '/')
                part.remove_suffix(1);
            rule.folders.push_back(runtime::fromUtf8(part));
        } else {
            rule.texts.push_back(runtime::fromUtf8(part));
        }
    }
    return rule;
}

bool hides(const HideRule& rule, std::string_view line) {
    for (const runtime::Text& f : rule.folders)
        if (under(line, f)) return true;
    for (const runtime::Text& t : rule.texts)
        if (holds(line, t)) return true;
    return false;
}

bool pathLess(std::string_view a, std::string_view b) {
    const std::size_t n = std::min(a.size(), b.size());
    std::size_t i = 0;
    // Eight bytes at a time: paths of one drive share long beginnings.
    for (; i + 8 <= n; i += 8) {
        // Only equality is asked of the eight bytes, so the machine's byte order does not matter;
        // the loop below finds the byte that differs.
        std::uint64_t x = 0, y = 0;
        std::memcpy(&x, a.data() + i, 8);
        std::memcpy(&y, b.data() + i, 8);
        if (x != y) break;
    }
    while (i < n && a[i] == b[i])
        ++i;
    if (i == n) return a.size() < b.size();
    // Unsigned, or the bytes above 0x7F would sort before ASCII where char is signed.
    const auto ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[i]);
    // The bytes differ here, so at most one is '/'. "a/x" and "a b/x" part at '/' and ' ', and
    // "a/x" goes first although 0x2F is greater than 0x20.
    if (ca == '/' || cb == '/') return ca == '/';
    return ca < cb;
}

ShownLines::ShownLines(const ResultDocument& document)
    : document_(&document), counts_(document.counts()) {}

void ShownLines::reset() {
    rows_ = Rows::file;
    sorted_ = false;
    // Emptied because sortedOrder() compares sizes only, and would take the old order for a
    // changed document of the same length.
    sortedOrder_ = {};
    kept_ = {};
    counts_ = document_->counts();
}

const std::vector<std::size_t>& ShownLines::sortedOrder() {
    const std::size_t count = document_->lineCount();
    if (sortedOrder_.size() == count) return sortedOrder_;
    std::vector<std::size_t> order(count);
    std::vector<SortKey> keys;
    // Section by section: a header stays where it is and closes the run before it.
    const auto sortRun = [&](std::size_t& at) {
        sortKeys(keys);
        for (const SortKey& k : keys)
            order[at++] = k.line;
        keys.clear();
    };
    std::size_t at = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::string_view text = document_->line(i);
        if (ResultDocument::isHeader(text)) {
            // Once the run before it is placed, `at` equals i, so the header keeps its own place.
            sortRun(at);
            order[at++] = i;
        } else {
            keys.push_back({text.data(), text.size(), i});
        }
    }
    sortRun(at);
    sortedOrder_ = std::move(order);
    return sortedOrder_;
}

void ShownLines::show(bool sorted, const HideRule& rule) {
    if (rule.empty()) {
        // The same lines: the same counts.
        if (sorted) sortedOrder();
        // Sorting, which may run out of memory, is done by now; no member that says what is shown
        // has changed before it.
        rows_ = sorted ? Rows::sorted : Rows::file;
        sorted_ = sorted;
        kept_ = {};
        counts_ = document_->counts();
        return;
    }
    const std::size_t count = document_->lineCount();
    std::vector<std::size_t> rows;
    rows.reserve(count);
    const auto keep = [&](std::size_t i) {
        const std::string_view text = document_->line(i);
        if (ResultDocument::isHeader(text) || !hides(rule, text)) rows.push_back(i);
    };
    if (sorted) {
        for (const std::size_t i : sortedOrder())
            keep(i);
    } else {
        for (std::size_t i = 0; i < count; ++i)
            keep(i);
    }
    rows.shrink_to_fit();
    // Counted from the local list, before the members below change, so a failure up to here leaves
    // the old rows shown.
    const SectionCounts counts = document_->countsOf(rows);
    kept_ = std::move(rows);
    rows_ = Rows::kept;
    sorted_ = sorted;
    counts_ = counts;
}

std::size_t ShownLines::rowOf(std::size_t fileLine) const {
    if (rows_ == Rows::file) return fileLine < document_->lineCount() ? fileLine : npos;
    const std::vector<std::size_t>& r = rows();
    // A search from the front, since sorted rows do not ascend by file line.
    const auto at = std::find(r.begin(), r.end(), fileLine);
    return at == r.end() ? npos : static_cast<std::size_t>(at - r.begin());
}

std::vector<std::size_t> ShownLines::longestLines(std::size_t n) const {
    if (rows_ == Rows::file) return document_->longestLines(n);
    if (rows_ == Rows::sorted) {
        // The file's lines all, in another order: the document's longest, found among the rows.
        const std::vector<std::size_t> longest = document_->longestLines(n);
        std::vector<bool> wanted(document_->lineCount());
        for (const std::size_t i : longest)
            wanted[i] = true;
        std::vector<std::size_t> rows(longest.size());
        for (std::size_t row = 0; row < sortedOrder_.size(); ++row)
            if (wanted[sortedOrder_[row]])
                rows[static_cast<std::size_t>(
                    std::find(longest.begin(), longest.end(), sortedOrder_[row]) -
                    longest.begin())] = row;
        return rows;
    }
    std::vector<std::pair<std::size_t, std::size_t>> best;  // (length, row), shortest first
    for (std::size_t row = 0; row < kept_.size(); ++row) {
        const std::size_t len = line(row).size();
        // With std::greater the heap's front is the shortest line kept, so once n are held a line
        // no longer than that one cannot enter.
        if (best.size() == n && len <= best.front().first) continue;
        best.emplace_back(len, row);
        std::push_heap(best.begin(), best.end(), std::greater<>());
        if (best.size() > n) {
            std::pop_heap(best.begin(), best.end(), std::greater<>());
            best.pop_back();
        }
    }
    std::sort(best.begin(), best.end(), std::greater<>());
    std::vector<std::size_t> rows;
    rows.reserve(best.size());
    for (const auto& b : best)
        rows.push_back(b.second);
    return rows;
}

}  // namespace viewer
