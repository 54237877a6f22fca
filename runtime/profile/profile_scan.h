// One question asked of every name of a long list, for the comparisons' loops over a million
// names: the names go a chunk at a time, and the chunks are read on a few threads of the
// scan's own, some chunks ahead of the thread that takes their answers, so that it writes out
// one chunk while the next ones are read. Each chunk gives the names its question picks, in
// list order, as the single reads (profile.h) would pick them.
//
// For its whole life a scan holds the profile lock, so the files it reads stay as they are:
// the thread that made it calls no other profile function until it is gone, and the names it
// was given stay unchanged. Where no thread can be started, the taking thread reads each
// chunk itself.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/system/ordered_work.h"
#include "runtime/text/text.h"
#include "runtime/text/text_array.h"

namespace runtime {

class ProfileDoc;

class ProfileScan {
public:
    // The names of a chunk that its question picks; they lie in the scanned list or the
    // scanned file, and stay valid while the scan lives.
    using Picked = std::vector<std::string_view>;

    // Names of `names` whose item `key` in `file` does not read as exactly `value`
    // (profileHas false).
    static std::unique_ptr<ProfileScan> lacking(const Text& file, const TextArray& names,
                                                std::string_view key, std::string_view value,
                                                std::size_t chunk);
    // Section names of `of`, in its order, whose item `key` in `in` does not read as `value`.
    static std::unique_ptr<ProfileScan> sectionsLacking(const Text& of, const Text& in,
                                                        std::string_view key,
                                                        std::string_view value, std::size_t chunk);
    // Names of `names` whose item `key` reads as a text that is not empty in `a` nor in `b`,
    // and the two texts differ (profileDifferEach).
    static std::unique_ptr<ProfileScan> differing(const Text& a, const Text& b,
                                                  const TextArray& names, std::string_view key,
                                                  std::size_t chunk);

    ~ProfileScan();
    ProfileScan(const ProfileScan&) = delete;
    ProfileScan& operator=(const ProfileScan&) = delete;

    // How many names the scan asks about.
    std::size_t size() const { return count_; }
    // The picks of names first .. first + chunk - 1. Chunks are taken in order, each once,
    // first stepping by the chunk from 0; the answer stays valid until the next call. Throws
    // std::bad_alloc when the chunk could not get the memory to be read.
    const Picked& picked(std::size_t first);

    // A cap on the reading threads, for tests: 0 reads every chunk on the taking thread.
    static void limitThreads(unsigned threads);

private:
    enum class Kind { Lacking, SectionsLacking, Differing };

    ProfileScan(Kind kind, const Text& a, const Text& b, const TextArray* names,
                std::string_view key, std::string_view value, std::size_t chunk);
    void start();
    // Puts the chunks up to (not including) number `end`, as far as there are chunks.
    void putUpTo(std::size_t end);
    // The picks of the chunk that starts at name `first`.
    void readChunk(std::size_t first, Picked& out) const;

    Kind kind_;
    std::unique_lock<std::mutex> profiles_;
    const ProfileDoc* a_ = nullptr;
    const ProfileDoc* b_ = nullptr;
    const TextArray* names_;
    std::string key_, value_;
    std::size_t chunk_;
    std::size_t count_ = 0;
    std::size_t chunks_ = 0;
    std::size_t expected_ = 0;  // the chunk the taker asks for next
    Picked spare_;              // a chunk asked for out of order
    // Chunks by number, read on the scan's threads and by the taker; they are put no further
    // than the window ahead of the taker, as far as the threads may read.
    std::size_t window_ = 1;
    std::size_t put_ = 0;  // the chunks put so far
    std::unique_ptr<OrderedWork<std::size_t, Picked>> work_;
};

}  // namespace runtime
