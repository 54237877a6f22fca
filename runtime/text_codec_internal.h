// Code-point level helpers of the codec, shared with the Qt edge (QString <-> GB18030).
#pragma once

#include <string>
#include <string_view>

#include "runtime/text.h"

namespace runtime {

std::u32string codePointsOfUtf8(std::string_view utf8);
std::u32string codePointsOfGb(std::string_view gb);
Text gbFromCodePoints(std::u32string_view cps);
std::string utf8FromCodePoints(std::u32string_view cps);

}  // namespace runtime
