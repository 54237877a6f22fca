#include "engine/snapshot_stream.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

#include "engine/progress.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_format.h"
#include "engine/work_state.h"
#include "runtime/system/threads.h"
#include "runtime/system/usable_cores.h"
#include "runtime/text/path_rules.h"
#include "ui/main_window.h"

namespace engine {

using runtime::Text;
using ui::列表框1;
using ui::列表框2;

namespace {

std::vector<Text> passFiles(bool first) {
    std::vector<Text> files{workState.snapshotFile};
    if (first) files.push_back(indexPath());
    return files;
}

// What writeSnapshot writes per entry, in its order: marker, time, index item.
std::vector<runtime::DraftItem> passItems(bool withTime, bool first) {
    std::vector<runtime::DraftItem> items{{0, kMarkerKey, kMarkerValue}};
    if (withTime) items.push_back({0, timeKey(), "", true});
    if (first) items.push_back({1, kIndexKey, kIndexValue});
    return items;
}

bool isDots(std::string_view name) {
    return name == "." || name == "..";
}

}  // namespace

namespace {

// Runs a lister may be ahead of the run that is handed on next.
constexpr std::size_t kRunsAheadPerLister = 4;
constexpr unsigned kMaxListers = 4;

// The listers share the cores with the read-ahead and the draft's threads: one lister on a
// small machine, a few on larger ones. One core keeps its lister thread too: listing the runs
// on the walk's thread is no faster there and lets the draft fall further behind (more memory).
unsigned coreListers() {
    const unsigned cores = runtime::usableCores();
    return std::clamp(cores / 3, 1u, kMaxListers);
}

}  // namespace

SnapshotStream::SnapshotStream(runtime::Finder& walk, EntryForm form, bool withTime,
                               unsigned listers)
    : form_(form),
      withTime_(withTime),
      first_(passWritesSnapshot1()),
      rootPrefix_(workState.dirPrefix),
      walk_(walk),
      listerCount_(listers == kCoreListers ? coreListers() : listers),
      draft_(passFiles(first_), passItems(withTime, first_)) {}

SnapshotStream::~SnapshotStream() {
    if (pending_) pending_->finish();
}

void SnapshotStream::folder(const Text& path) {
    if (!active_) return;
    ++folders_;
    run_.folders.push_back(path);
    // Short runs while the listers would soon be idle, longer ones while they have work.
    const std::size_t n = run_.folders.size();
    if (n >= kRunFolders || (n >= kShortRunFolders && (!pending_ || pending_->unstarted() == 0)))
        sendRun();
}

void SnapshotStream::sendRun() {
    if (run_.folders.empty()) return;
    if (!pending_) {
        // Without threads, put() lists the run here, with the first finder.
        for (unsigned i = 0; i < std::max(listerCount_, 1u); ++i) {
            listers_.push_back(std::make_unique<runtime::Finder>());
            listers_.back()->shareReadAhead(walk_);
        }
        pending_ = std::make_unique<runtime::OrderedWork<Run, std::vector<runtime::DraftBatch>>>(
            listerCount_, kRunsAheadPerLister * listerCount_,
            [this](unsigned lister, Run& run, std::vector<runtime::DraftBatch>& out) {
                listRun(lister, run, out);
            },
            [this](std::vector<runtime::DraftBatch>& batches) {
                for (runtime::DraftBatch& b : batches)
                    draft_.addBatch(std::move(b));
            });
    }
    pending_->put(std::move(run_));
    run_ = Run{};
}

bool SnapshotStream::failed() const {
    if (!active_) return false;
    for (const auto& lister : listers_)
        if (lister->failed()) return true;
    return false;
}

runtime::FolderFailure SnapshotStream::failure() const {
    for (const auto& lister : listers_)
        if (lister->failed()) return lister->failure();
    return {};
}

void SnapshotStream::listRun(unsigned lister, Run& run, std::vector<runtime::DraftBatch>& out) {
    if (runtime::jobStopping()) return;
    runtime::Finder& finder = *listers_[lister];
    runtime::DraftBatch batch = draft_.newBatch();
    Text dir, pattern;
    std::uint64_t read = 0;  // told per folder and per batch, not per file
    for (const Text& folder : run.folders) {
        dir.assign(folder);
        dir += runtime::nativeRules().separator;
        pattern.assign(dir).append(runtime::kAllEntries);
        const runtime::DraftPrefix prefix(entryPrefix(dir));
        for (std::string_view name = finder.firstView(pattern, runtime::kFileAttribute);
             !name.empty(); name = finder.nextView(runtime::kFileAttribute)) {
            if (isDots(name)) continue;
            batch.add(prefix, name, withTime_ ? finder.time() : runtime::DateTime{});
            ++read;
            if (batch.full()) {
                out.push_back(std::move(batch));
                batch = draft_.newBatch();
                addFilesRead(std::exchange(read, 0));
            }
        }
        if (read) addFilesRead(std::exchange(read, 0));
        if (runtime::jobStopping()) return;
    }
    if (batch.size() > 0) out.push_back(std::move(batch));
}

// What collectFilesDeep puts before a name of the listed folder with this prefix.
std::string_view SnapshotStream::entryPrefix(std::string_view dirPrefix) const {
    if (form_ == EntryForm::BareName) return {};
    if (form_ == EntryForm::RelativePath && dirPrefix.starts_with(rootPrefix_))
        dirPrefix.remove_prefix(rootPrefix_.size());
    return dirPrefix;
}

// The entry as collectFilesDeep forms it from the listed folder's prefix and the name.
void SnapshotStream::add(runtime::DraftBatch& batch, std::string_view dirPrefix,
                         std::string_view name, const runtime::DateTime& time) {
    batch.add(entryPrefix(dirPrefix), name, time);
}

void SnapshotStream::collectDeep() {
    WorkState& ws = workState;
    deep_ = true;
    // The walk hands over every folder as it appends it to work list 2: the stream's folders
    // are the list's first ones, and any after them are listed now.
    const int bound = 列表框2.count();
    for (int i = folders_; i < bound && active_; ++i)
        folder(列表框2.item(i));
    sendRun();
    if (pending_) pending_->finish();
    // Runs that ran out of memory on a lister are missing: the pass fails as it would here.
    if (pending_ && pending_->failed()) throw std::bad_alloc();
    列表框1.clear();
    if (!active_ || runtime::jobStopping()) {
        giveUp();
        return;
    }
    列表框1.assign(draft_.takeNames());
    // As the loop over work list 2 leaves them: its last folder, the root entry, is the root
    // prefix once the separator follows (the prefix relative paths were cut by).
    ws.itemIndex = bound + 1;
    if (bound > 0) ws.dirPrefix = 列表框2.item(bound - 1) + runtime::nativeRules().separator;
    ws.foundName.clear();
}

void SnapshotStream::collectFlat(runtime::Finder& finder) {
    WorkState& ws = workState;
    runtime::DraftBatch batch = draft_.newBatch();
    ws.foundName = finder.first(ws.dirPrefix + runtime::kAllEntries, runtime::kFileAttribute);
    while (!ws.foundName.empty()) {
        if (!isDots(ws.foundName)) {
            add(batch, ws.dirPrefix, ws.foundName, withTime_ ? finder.time() : runtime::DateTime{});
            if (batch.full()) {
                addFilesRead(batch.size());
                draft_.addBatch(std::move(batch));
                batch = draft_.newBatch();
            }
        }
        if (runtime::jobStopping()) {
            ws.foundName.clear();
            break;
        }
        finder.next(runtime::kFileAttribute, ws.foundName);
    }
    if (batch.size() > 0) addFilesRead(batch.size());
    draft_.addBatch(std::move(batch));
    runtime::TextArray names = draft_.takeNames();
    if (列表框1.count() == 0) {
        列表框1.assign(std::move(names));
    } else {
        for (std::size_t i = 0; i < names.size(); ++i)
            列表框1.append(names.view(i));
    }
}

void SnapshotStream::recordUnread(const std::vector<Text>& prefixes) {
    if (!active_) return;
    const runtime::PathRules& rules = runtime::nativeRules();
    for (const Text& prefix : prefixes) {
        // Named as the entries of its folder are: without the separator that ends the prefix.
        std::string_view folder(prefix);
        if (!folder.starts_with(rootPrefix_) || folder.size() <= rootPrefix_.size()) continue;
        if (folder.back() == rules.separator) folder.remove_suffix(1);
        if (form_ == EntryForm::RelativePath) folder.remove_prefix(rootPrefix_.size());
        if (form_ == EntryForm::BareName) continue;  // a flat pass reads no folder below the root
        draft_.addLast(0, folder, unreadKey(), kUnreadValue);
    }
}

SnapshotOrigin SnapshotStream::origin() const {
    return {true, form_ == EntryForm::FullPath, deep_, rootPrefix_};
}

bool SnapshotStream::write() {
    WorkState& ws = workState;
    const int bound = 列表框1.count();
    // What writing the entries one by one leaves: one past the last, and the last.
    ws.itemIndex = bound + 1;
    if (bound > 0) ws.currentEntry.assign(列表框1.items().view(bound - 1));
    if (!active_ || runtime::jobStopping()) {
        giveUp();
        return false;
    }
    active_ = false;
    return draft_.commit();
}

void SnapshotStream::giveUp() {
    run_ = Run{};
    if (pending_) pending_->finish();
    if (active_) draft_.abandon();
    active_ = false;
}

}  // namespace engine
