// Windows: program texts at the system's edge, which speaks UTF-16. Every UTF-16 string, an
// unpaired surrogate included, comes back unchanged from its program text: the surrogate's
// generalized UTF-8 bytes are kept through the codec's escape, as on Linux undecodable bytes
// of a name are.
#pragma once

#include <string>
#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

std::wstring toWide(std::string_view text);
Text fromWide(std::wstring_view wide);

}  // namespace runtime
