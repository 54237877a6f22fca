// The program's own GB18030 converter, the same on every platform, so that no system table
// decides the bytes of a snapshot or a result file. Its tables come from the C library of the
// Linux build (scripts/make_gb18030_tables.py): every code point that converter maps has the
// same form here. The 24 private-use code points it refuses have four-byte forms of their own
// (see the script), so every Unicode scalar value has exactly one form and comes back from it.
#pragma once

#include <cstddef>
#include <string_view>

namespace runtime {

// The form of a scalar value in out[0..n), n being 1, 2 or 4; 0 for a surrogate or a value
// beyond U+10FFFF.
std::size_t gbEncode(char32_t cp, unsigned char out[4]);

// The code point of the sequence at the front of `in` and the sequence's length (1, 2 or 4);
// 0 when the bytes there begin no sequence (a byte 80 or FF, a lead byte without its trail,
// a four-byte sequence that names nothing).
std::size_t gbDecode(std::string_view in, char32_t& cp);

// The four-byte form of the code point, when its form has four bytes. False otherwise.
bool gbFourByte(char32_t cp, unsigned char out[4]);

// The code point of a four-byte sequence (81..FE, 30..39, 81..FE, 30..39), or 0 when the
// sequence names none.
char32_t gbFromFourByte(const unsigned char in[4]);

}  // namespace runtime
