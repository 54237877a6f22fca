// New contents for profile files, built section by section while the caller is still finding
// the sections (a pass's walk), and written to disk as they grow, on a thread of the draft's
// own, so that little is left to do when the last section is in. Until commit() nothing
// changes for the files: reads and listings see what they held before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/profile/text_hash.h"
#include "runtime/text/date_time.h"
#include "runtime/text/text.h"
#include "runtime/text/text_array.h"

namespace runtime {

// One item that every section of a draft gets, in the order of the list.
struct DraftItem {
    std::size_t file;  // which of the draft's files
    Text key;
    Text value;
    bool timeText = false;  // the value is the time text of the time given with the section
};

// The part that the sections of one folder's files share (the folder's path, or nothing), with
// its part of their hashes, and whether it holds anything the files' text escapes, made once.
// It views the text it is made of.
class DraftPrefix {
public:
    explicit DraftPrefix(std::string_view text);
    std::string_view text() const { return text_; }

private:
    friend class DraftBatch;
    std::string_view text_;
    TextHash hash_;
    bool plain_;
};

// Sections made on any thread and handed to a draft with addBatch, in order. What a section
// costs the draft besides its bytes (its hash, its time text) is paid here, by the thread that
// makes it, so a few threads can share it.
class DraftBatch {
public:
    // The section `prefix` + `name`, with the time its time items take.
    void add(std::string_view prefix, std::string_view name, const DateTime& time = {});
    // The same for the files of one folder: what their sections share is made once.
    void add(const DraftPrefix& prefix, std::string_view name, const DateTime& time = {});
    std::size_t size() const { return ends.size(); }
    // Large enough to hand on: a hand-over costs little per section then.
    bool full() const { return size() >= kFull; }
    static constexpr std::size_t kFull = 1024;

    // Read by the draft.
    std::string_view name(std::size_t i) const { return part(bytes, ends, i); }
    std::string_view timeText(std::size_t i) const {
        return timeEnds.empty() ? std::string_view() : part(timeTexts, timeEnds, i);
    }
    bool withTimes = false;  // the draft's sections have time items
    std::string bytes;       // the names, one after the other
    std::vector<std::size_t> ends;
    std::vector<DateTime> times;
    std::string timeTexts;  // with time items: the times' texts, one after the other
    std::vector<std::size_t> timeEnds;
    std::vector<std::uint32_t> hashes;
    // The sections whose names hold something the files' text escapes, in order: the names
    // are looked at here, on the thread that makes the batch, not by the draft's writer.
    std::vector<std::uint32_t> unplain;

private:
    static std::string_view part(const std::string& all, const std::vector<std::size_t>& ends,
                                 std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(all).substr(begin, ends[i] - begin);
    }
};

class ProfileDraft {
public:
    ProfileDraft(std::vector<Text> files, std::vector<DraftItem> items);
    // Without commit() it is abandoned.
    ~ProfileDraft();
    ProfileDraft(const ProfileDraft&) = delete;
    ProfileDraft& operator=(const ProfileDraft&) = delete;

    // The section, in every file that has items, with them in order: what profileWrite of
    // each item in turn would make of it. Called from one thread at a time.
    void add(std::string_view section, const DateTime& time = {});
    // An empty batch for this draft's sections.
    DraftBatch newBatch() const;
    // Every section of the batch, as add() of each in turn would. Called from one thread at a
    // time, in the order the sections must have.
    void addBatch(DraftBatch batch);

    // The names of the sections as they were added, in order, duplicates included. They share
    // their bytes with the files' held copies. std::bad_alloc when the names could not all be
    // stored.
    TextArray takeNames();

    // A section of one file with one item of its own, after every section added: written at
    // commit, in the order of these calls. Its name is not among takeNames().
    void addLast(std::size_t file, std::string_view section, std::string_view key,
                 std::string_view value);

    // The files get the draft's contents, held and on disk, in place of what they held; a file
    // without sections is written empty (a folder without files is a snapshot too). False
    // when a file could not be written: then none of the draft's files is left, so nothing
    // half-written is ever compared; so too when a thread of the draft ran out of memory.
    bool commit();
    // Nothing of the draft stays, and the files are removed (held and on disk), as a pass that
    // did not end must leave nothing to compare.
    void abandon();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
