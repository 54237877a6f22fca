// Program texts at the toolkit's edge.
#pragma once

#include <QString>

#include "runtime/text.h"

namespace runtime {

QString toQString(std::string_view text);
Text fromQString(const QString& s);

}  // namespace runtime
