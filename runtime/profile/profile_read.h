// Inside the runtime: a profile file read into a doc at the speed of the disk and the cores.
// The file is cut into pieces where a line starting with "[" begins (a section, mostly); helper
// threads read and parse pieces, encoding their items as the doc will hold them, and the
// calling thread joins them in order, so the doc is what ProfileParser fed the same bytes would
// make of it, byte for byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace runtime {

class FileReader;
class NamePool;
class ProfileDoc;

struct ReadPieces {
    // The first piece is joined before any other is parsed: its items give the keys that the
    // later pieces encode theirs with.
    std::size_t firstBytes = 64 * 1024;
    std::size_t bytes = 1024 * 1024;
    // Helper threads at most; fewer on fewer cores, none for a file of one piece. 0: the
    // calling thread parses every piece itself.
    unsigned threads = 7;
};

// Reads the file into the doc, whose names are in `pool`. progress(n) after each piece joined,
// on the calling thread, with the sections it added. std::bad_alloc when memory ran out here or
// on a helper; the doc is then not whole.
void readProfile(const FileReader& file, ProfileDoc& doc, NamePool& pool,
                 const ReadPieces& pieces = {},
                 const std::function<void(std::uint64_t)>& progress = {});

}  // namespace runtime
