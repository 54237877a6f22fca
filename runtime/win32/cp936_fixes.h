// Corrections that make code page 936 (GBK) give the GB18030 bytes of the Linux build.
#pragma once

#include <cstdint>

namespace runtime {

// True when the code point is not to be converted through code page 936; gb is then its
// one- or two-byte GB18030 form (0x80..0xFF or 0x8140..0xFEFE), or 0 when it has none.
bool cp936EncodeFix(char32_t cp, std::uint32_t& gb);

// True when the one- or two-byte sequence gb (a byte, or lead << 8 | trail) is not to be
// decoded through code page 936; cp is then its code point, or 0 when it is not a character.
bool cp936DecodeFix(std::uint32_t gb, char32_t& cp);

}  // namespace runtime
