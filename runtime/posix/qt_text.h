// Program texts at the toolkit's edge. A control's text is the program's text that a file name
// of the same characters has, so what is typed or picked in a field names that file exactly.
// Bytes of a name that are not UTF-8 show as the lone surrogates U+DC80..U+DCFF, which no
// typed character is, and come back as those bytes.
#pragma once

#include <QString>

#include "runtime/text/text.h"

namespace runtime {

QString toQString(std::string_view text);
Text fromQString(const QString& s);

}  // namespace runtime
