// Code-point level helpers of the codec, shared with the toolkit's edge. The UTF-8 side is
// portable; the GB18030 side (gbFromCodePoints, codePointsOfGb) is the platform's.
#pragma once

#include <string>
#include <string_view>

#include "runtime/text.h"

namespace runtime {

// A byte b that is not part of valid UTF-8 (or of GB18030) stands for itself as U+10FF00 + b.
inline constexpr char32_t kEscapeBase = 0x10FF00;

std::u32string codePointsOfUtf8(std::string_view utf8);
std::u32string codePointsOfGb(std::string_view gb);
Text gbFromCodePoints(std::u32string_view cps);
std::string utf8FromCodePoints(std::u32string_view cps);

}  // namespace runtime
