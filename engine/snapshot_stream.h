// The pass: its listing and writing overlapped with its walk. A deep walk hands every folder
// it appends to work list 2 to the stream; a few threads of the stream's own list the files of
// those folders, a run of folders each (where no thread can be started, the walk's thread
// lists each run as it hands it on), and the runs' entries go, in work list 2's order, straight
// into a draft of the pass's files, which writes them out as they grow. So when the walk ends, the
// entries are formed and most of the snapshot is on disk. Work list 1 then gets the entries
// (sharing their bytes with the snapshot's section names), and writeSnapshot puts the draft in
// place.
#pragma once

#include <memory>
#include <string_view>
#include <vector>

#include "engine/folder_walk.h"
#include "engine/work_state.h"
#include "runtime/profile/profile_draft.h"
#include "runtime/system/ordered_work.h"
#include "runtime/text/text.h"
#include "runtime/walk/finder.h"

namespace engine {

class SnapshotStream final : public FolderSink {
public:
    // As many lister threads as the cores make worth it.
    static constexpr unsigned kCoreListers = ~0u;

    // For the pass that snapshotFile names, with dirPrefix holding its root prefix: entries in
    // this form, time items when withTime, listed through the walk's read-ahead on `listers`
    // threads (0: on the thread that hands the folders on).
    SnapshotStream(runtime::Finder& walk, EntryForm form, bool withTime,
                   unsigned listers = kCoreListers);
    ~SnapshotStream();
    SnapshotStream(const SnapshotStream&) = delete;
    SnapshotStream& operator=(const SnapshotStream&) = delete;

    void folder(const runtime::Text& path) override;

    // collectFilesDeep: lists the folders of work list 2 that the walk did not hand over (in a
    // pass, none), waits until every folder is listed, and gives work list 1 the entries.
    // Leaves itemIndex, dirPrefix and foundName as the loop over work list 2 that it stands
    // for. Stopped, it leaves work list 1 empty and the pass's files removed.
    void collectDeep();
    // collectFilesFlat on the walk's own thread: lists the root into the draft and appends the
    // entries to work list 1.
    void collectFlat(runtime::Finder& finder);
    // The folders below the root that the walk could not read (their prefixes, in walk
    // order): the snapshot file records each after the entries, so that a comparison names it
    // and compares nothing below it. Before write().
    void recordUnread(const std::vector<runtime::Text>& prefixes);
    // writeSnapshot: puts the draft in place, or removes the pass's files when it is stopped.
    // False when a file could not be written. Only after collectDeep or collectFlat.
    bool write();
    // What the pass's snapshot file holds once written.
    SnapshotOrigin origin() const;

    // True when the stream's own listings missed a folder (as Finder::failed); after
    // collectDeep.
    bool failed() const;
    // The first folder its own listings missed, and why.
    runtime::FolderFailure failure() const;
    // The pass keeps nothing of the stream: its draft goes, and its files with it.
    void abandon() { giveUp(); }

private:
    // A run of folders of work list 2, listed by one lister into batches for the draft.
    struct Run {
        std::vector<runtime::Text> folders;
    };
    void listRun(unsigned lister, Run& run, std::vector<runtime::DraftBatch>& out);
    void add(runtime::DraftBatch& batch, std::string_view dirPrefix, std::string_view name,
             const runtime::DateTime& time);
    std::string_view entryPrefix(std::string_view dirPrefix) const;
    void sendRun();
    void giveUp();

    const EntryForm form_;
    const bool withTime_;
    const bool first_;                // the pass writes snapshot 1 and the index file
    const runtime::Text rootPrefix_;  // stripped from relative paths
    const runtime::Finder& walk_;
    const unsigned listerCount_;
    std::vector<std::unique_ptr<runtime::Finder>> listers_;  // one per lister thread
    runtime::ProfileDraft draft_;
    bool active_ = true;  // until the draft is committed or given up
    bool deep_ = false;   // collected by collectDeep
    // The walk's: the folders handed over, and the run being gathered.
    int folders_ = 0;
    Run run_;
    // Folders per run: short runs while the listers have nothing else to do, so that they, the
    // count in the title and the draft follow the walk closely; longer ones while runs wait for
    // them, a few batches at the usual 10-50 files a folder, so that handing runs and batches on
    // (each may wake a thread) costs little per file.
    static constexpr std::size_t kShortRunFolders = 48;
    static constexpr std::size_t kRunFolders = 192;
    // Last: its threads end before the rest goes.
    std::unique_ptr<runtime::OrderedWork<Run, std::vector<runtime::DraftBatch>>> pending_;
};

}  // namespace engine
