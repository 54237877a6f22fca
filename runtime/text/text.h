// Texts of the program: byte strings in its code page (GBK as code page 936 has it, with
// GB18030's four-byte forms for what it lacks, so that no character is ever lost). Conversion to
// other encodings happens only inside runtime/.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace runtime {

using Text = std::string;

// A UTF-8 text (source literals, Linux file names) in the program's code page. Bytes that are
// not valid UTF-8 are kept through a reversible escape, so every name can be reached again.
Text fromUtf8(std::string_view utf8);
// The same, appended to `out`: a listing converts every name into one buffer.
void appendFromUtf8(Text& out, std::string_view utf8);

// The program's text as UTF-8; escaped bytes come back as the bytes they were.
std::string toUtf8(std::string_view text);

// The first n bytes of a text (all of it when shorter).
inline Text leftPart(std::string_view t, std::size_t n) {
    return Text(t.substr(0, n));
}

}  // namespace runtime
