// Finding a text in the lines the viewer shows, row by row, from a place forward or backward,
// going round at the end.
#pragma once

#include <QString>

#include <optional>

#include "viewer/shown_lines.h"
#include "viewer/text_view.h"

namespace viewer {

struct Match {
    TextPos start;
    int length = 0;
    bool wrapped = false;  // found only after going round the end (or the start)
};

// Forward: the first match that starts at `from` or after it. Backward: the last match that
// starts before `from`. Either way the search goes round once; nothing for an empty needle.
std::optional<Match> findText(const ShownLines& document, const QString& needle, TextPos from,
                              bool forward, Qt::CaseSensitivity cs);

}  // namespace viewer
