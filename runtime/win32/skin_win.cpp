// The skin on Windows: the same file as on Linux; of it only the declared colour applies, as
// the Win32 controls draw themselves.
#include <atomic>
#include <string>

#include "runtime/skin.h"
#include "runtime/system/file_io.h"

namespace runtime {
namespace {

std::atomic<int> gColor{0xF0F0F0};

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "@skin-colour" ":" "#RRGGBB" ";" with blanks allowed between, as the Linux engine reads it.
bool findColour(const std::string& sheet, int& colour) {
    const std::string key = "@skin-colour";
    for (std::size_t at = sheet.find(key); at != std::string::npos; at = sheet.find(key, at + 1)) {
        std::size_t i = at + key.size();
        auto blanks = [&] {
            while (i < sheet.size() &&
                   (sheet[i] == ' ' || sheet[i] == '\t' || sheet[i] == '\r' || sheet[i] == '\n'))
                ++i;
        };
        blanks();
        if (i >= sheet.size() || sheet[i] != ':') continue;
        ++i;
        blanks();
        if (i >= sheet.size() || sheet[i] != '#') continue;
        ++i;
        int v = 0, digits = 0;
        for (; digits < 6 && i < sheet.size() && hexDigit(sheet[i]) >= 0; ++digits, ++i)
            v = v * 16 + hexDigit(sheet[i]);
        if (digits != 6 || (i < sheet.size() && hexDigit(sheet[i]) >= 0)) continue;
        blanks();
        if (i >= sheet.size() || sheet[i] != ';') continue;
        colour = v;
        return true;
    }
    return false;
}

}  // namespace

bool loadSkin(const Text& fileName) {
    std::string sheet;
    if (!readFileChunks(fileName, [&](std::string_view c) { sheet.append(c); })) return false;
    int colour = 0;
    if (findColour(sheet, colour)) gColor.store(colour);
    return true;
}

int skinColor() {
    return gColor.load();
}

}  // namespace runtime
