/*
 * Searches the shown lines for a text, one decoded line at a time, so a match never spans two
 * lines and lines beyond the first hit are not decoded. Each direction runs in three stages: the
 * starting line's part, the lines up to the end or start, then round to the starting line again.
 */
#include "viewer/find_text.h"

namespace viewer {

std::optional<Match> findText(const ShownLines& document, const QString& needle, TextPos from,
                              bool forward, Qt::CaseSensitivity cs) {
    const std::size_t count = document.lineCount();
    if (needle.isEmpty() || count == 0) return std::nullopt;
    // A place past the last line becomes the start of the last line.
    if (from.line >= count) from = TextPos{count - 1, 0};
    // Turns Qt's -1 for "not found" into an empty result.
    const auto found = [&](std::size_t line, qsizetype at, bool wrapped) -> std::optional<Match> {
        if (at < 0) return std::nullopt;
        return Match{TextPos{line, static_cast<int>(at)}, static_cast<int>(needle.size()), wrapped};
    };
    if (forward) {
        // The rest of the line, the lines below, then from the top down to this line again.
        if (auto m =
                found(from.line,
                      decodeLine(document.line(from.line)).indexOf(needle, from.column, cs), false))
            return m;
        for (std::size_t i = from.line + 1; i < count; ++i)
            if (auto m = found(i, decodeLine(document.line(i)).indexOf(needle, 0, cs), false))
                return m;
        // Includes the starting line, whose matches before from.column the first stage skipped.
        for (std::size_t i = 0; i <= from.line; ++i)
            if (auto m = found(i, decodeLine(document.line(i)).indexOf(needle, 0, cs), true))
                return m;
        return std::nullopt;
    }
    // At column 0 nothing can start earlier, and the call would pass -1, which Qt takes as "from
    // the last character".
    if (from.column > 0) {
        if (auto m =
                found(from.line,
                      decodeLine(document.line(from.line)).lastIndexOf(needle, from.column - 1, cs),
                      false))
            return m;
    }
    // The test comes before the decrement, so the unsigned index stops at 0 without wrapping
    // round.
    for (std::size_t i = from.line; i-- > 0;)
        if (auto m = found(i, decodeLine(document.line(i)).lastIndexOf(needle, -1, cs), false))
            return m;
    for (std::size_t i = count; i-- > from.line;)
        if (auto m = found(i, decodeLine(document.line(i)).lastIndexOf(needle, -1, cs), true))
            return m;
    return std::nullopt;
}

}  // namespace viewer
