// A pass's writing overlapped with its walk. A deep walk hands every folder it appends to work
// list 2 to the stream; a thread of the stream's own lists the files of those folders in the
// same order, as collectFilesDeep would, and puts each entry with its items straight into a
// draft of the pass's files, which writes them out as they grow. So when the walk ends, the
// entries are formed and most of the snapshot is on disk. Work list 1 then gets the entries
// (sharing their bytes with the snapshot's section names), and writeSnapshot puts the draft in
// place: the same files, byte for byte, as the plain steps make.
#pragma once

#include <memory>
#include <string_view>

#include "engine/folder_walk.h"
#include "runtime/finder.h"
#include "runtime/profile_draft.h"
#include "runtime/text.h"
#include "runtime/work_queue.h"

class SnapshotStream final : public FolderSink {
public:
    // For the pass that snapshotFile names, with dirPrefix holding its root prefix: entries in
    // this form, time items when withTime, listed through the walk's read-ahead.
    SnapshotStream(runtime::Finder& walk, EntryForm form, bool withTime);
    ~SnapshotStream();
    SnapshotStream(const SnapshotStream&) = delete;
    SnapshotStream& operator=(const SnapshotStream&) = delete;

    void folder(const runtime::Text& path) override;

    // collectFilesDeep: waits until every folder is listed; true when the stream holds the
    // entries of exactly work list 2's folders, which work list 1 then gets. False (and the
    // stream out of the pass) when the plain steps must do it.
    bool collectDeep();
    // collectFilesFlat on the walk's own thread: lists the root into the draft and appends the
    // entries to work list 1.
    void collectFlat(runtime::Finder& finder);
    // writeSnapshot: puts the draft in place, or removes the pass's files when it is stopped.
    // False when a file could not be written. Only after collectDeep or collectFlat.
    bool write();

    // False once the plain steps have taken over.
    bool active() const { return active_; }
    // True when the stream's own listings missed a folder (as Finder::failed); after
    // collectDeep.
    bool failed() const { return active_ && lister_.failed(); }
    // The pass keeps nothing of the stream: its draft goes, and its files with it.
    void abandon() { giveUp(); }

private:
    void listFiles(const runtime::Text& folder);
    void add(std::string_view dirPrefix, std::string_view name, const runtime::DateTime& time);
    void giveUp();

    const EntryForm form_;
    const bool withTime_;
    const bool first_;                // the pass writes snapshot 1 and the index file
    const runtime::Text rootPrefix_;  // stripped from relative paths
    runtime::Finder lister_;          // on the stream's thread
    runtime::ProfileDraft draft_;
    runtime::Text entry_;
    bool active_ = true;
    // Written on the stream's thread, read after it has ended.
    int folders_ = 0;
    runtime::Text lastFolder_;
    // Last: its thread ends before the rest goes.
    std::unique_ptr<runtime::WorkQueue<runtime::Text>> pending_;
};
