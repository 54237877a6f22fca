// Code-point level helpers of the codec, shared with the platforms' edges (Qt strings on
// Linux, UTF-16 on Windows). All portable: the code page side is runtime/gb18030.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "runtime/text/text.h"

namespace runtime {

// A byte b that is not part of valid UTF-8 (or of the code page) stands for itself as U+10FF00 + b.
inline constexpr char32_t kEscapeBase = 0x10FF00;

// Decodes one UTF-8 sequence at s[i] (a scalar value, shortest form); returns its length, 0
// when the bytes there are not valid UTF-8.
std::size_t decodeUtf8(std::string_view s, std::size_t i, char32_t& cp);
void appendUtf8(std::string& out, char32_t cp);

// UTF-8 with the escape: invalid bytes and the bytes of a real U+10FF00..U+10FFFF become
// escapes, so that utf8FromCodePoints gives every byte string back.
// True when every byte is ASCII, which every conversion passes through unchanged.
// Eight bytes at a time: every name of a walk comes through here.
inline bool isAscii(std::string_view s) {
    const char* p = s.data();
    std::size_t n = s.size();
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t w;
        std::memcpy(&w, p, 8);
        high |= w;
    }
    for (; n > 0; ++p, --n)
        high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080u) == 0;
}

std::u32string codePointsOfUtf8(std::string_view utf8);
std::string utf8FromCodePoints(std::u32string_view cps);
// The code page both ways; a byte that begins no sequence becomes its escape.
std::u32string codePointsOfGb(std::string_view gb);
Text gbFromCodePoints(std::u32string_view cps);

}  // namespace runtime
