// The program's own converter, the same on every platform, so that no system table decides
// the bytes of a snapshot or a result file. A character that code page 936 holds has code page
// 936's bytes, as Windows writes them (runtime/text/cp936_table.h, taken from Wine); every other
// one has GB18030's four-byte form (runtime/text/gb18030_tables.h, from the C library of the Linux
// build). Where code page 936 gives a GB18030 two-byte code to another character, the
// character GB18030 puts there takes that other one's four-byte form instead, so every Unicode
// scalar value has exactly one form and comes back from it.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

// The form of a scalar value in out[0..n), n being 1, 2 or 4; 0 for a surrogate or a value
// beyond U+10FFFF.
std::size_t gbEncode(char32_t cp, unsigned char out[4]);

// The code point of the sequence at the front of `in` and the sequence's length (1, 2 or 4);
// 0 when the bytes there begin no sequence (a byte FF, a lead byte without its trail, a
// four-byte sequence that is the form of nothing).
std::size_t gbDecode(std::string_view in, char32_t& cp);

// The four-byte form of the code point, when its form has four bytes. False otherwise.
bool gbFourByte(char32_t cp, unsigned char out[4]);

// The code point whose form is the four-byte sequence (81..FE, 30..39, 81..FE, 30..39), or 0
// when it is the form of none.
char32_t gbFromFourByte(const unsigned char in[4]);

}  // namespace runtime
