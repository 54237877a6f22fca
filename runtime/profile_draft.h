// New contents for profile files, built section by section while the caller is still finding
// the sections (a pass's walk), and written to disk as they grow, on a thread of the draft's
// own, so that little is left to do when the last section is in. Until commit() nothing
// changes for the files: reads and listings see what they held before.
#pragma once

#include <cstddef>
#include <memory>
#include <string_view>
#include <vector>

#include "runtime/files.h"
#include "runtime/text.h"
#include "runtime/text_array.h"

namespace runtime {

// One item that every section of a draft gets, in the order of the list.
struct DraftItem {
    std::size_t file;  // which of the draft's files
    Text key;
    Text value;
    bool timeText = false;  // the value is the time text of the time given with the section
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

    // The names of the sections as they were added, in order, duplicates included. They share
    // their bytes with the files' held copies.
    TextArray takeNames();

    // The files get the draft's contents, held and on disk, in place of what they held; a file
    // without sections is removed. False when a file could not be written: then none of the
    // draft's files is left, so nothing half-written is ever compared.
    bool commit();
    // Nothing of the draft stays, and the files are removed (held and on disk), as a pass that
    // did not end must leave nothing to compare.
    void abandon();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace runtime
