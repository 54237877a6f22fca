// The file finder: lists one folder at a time. A pattern is a folder prefix followed by "*.*"
// (every entry of the folder). Attribute 16 yields the folders, 32 everything that is not a
// folder. A link is what it is, never what it points to: it is listed as a file and never as
// a folder, so a walk cannot follow it into a cycle. Names come in byte order of their texts,
// so results are stable; "." and ".." may come too and are the caller's to skip.
#pragma once

#include <cstddef>
#include <vector>

#include "runtime/text.h"

namespace runtime {

constexpr int kFolderAttribute = 16;
constexpr int kFileAttribute = 32;

class Finder {
public:
    Finder() = default;
    Finder(const Finder&) = delete;
    Finder& operator=(const Finder&) = delete;

    // Starts a listing (replacing one still open); the first matching name, or "" when there is
    // none or the folder cannot be listed.
    Text first(const Text& pattern, int attribute);
    // The next matching name of the listing, or "" at its end.
    Text next(int attribute);
    void close();

private:
    struct Item {
        Text name;
        bool folder;
    };
    Text advance(int attribute);

    std::vector<Item> items_;
    std::size_t pos_ = 0;
};

}  // namespace runtime
