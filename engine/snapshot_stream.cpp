#include "engine/snapshot_stream.h"

#include <vector>

#include "engine/snapshot_files.h"
#include "engine/work_state.h"
#include "runtime/path_rules.h"
#include "runtime/threads.h"
#include "ui/main_window.h"
#include "ui/texts.h"

using runtime::Text;

namespace {

std::vector<Text> passFiles(bool first) {
    std::vector<Text> files{workState.snapshotFile};
    if (first) files.push_back(indexPath());
    return files;
}

// What writeSnapshot writes per entry, in its order: marker, time, index item.
std::vector<runtime::DraftItem> passItems(bool withTime, bool first) {
    std::vector<runtime::DraftItem> items{{0, kMarkerKey, kMarkerValue}};
    if (withTime) items.push_back({0, texts().keyModified, "", true});
    if (first) items.push_back({1, "", ""});
    return items;
}

bool isDots(std::string_view name) {
    return name == "." || name == "..";
}

}  // namespace

SnapshotStream::SnapshotStream(runtime::Finder& walk, EntryForm form, bool withTime)
    : form_(form),
      withTime_(withTime),
      first_(passWritesSnapshot1()),
      rootPrefix_(workState.dirPrefix),
      draft_(passFiles(first_), passItems(withTime, first_)) {
    lister_.shareReadAhead(walk);
}

SnapshotStream::~SnapshotStream() {
    if (pending_) pending_->finish();
}

void SnapshotStream::folder(const Text& path) {
    if (!active_) return;
    if (!pending_)
        pending_ =
            std::make_unique<runtime::WorkQueue<Text>>([this](const Text& f) { listFiles(f); });
    pending_->put(path);
}

void SnapshotStream::listFiles(const Text& folder) {
    ++folders_;
    lastFolder_ = folder;
    if (runtime::stopRequested()) return;
    Text dir = folder;
    dir += runtime::nativeRules().separator;
    Text name = lister_.first(dir + runtime::kAllEntries, runtime::kFileAttribute);
    while (!name.empty()) {
        if (!isDots(name)) add(dir, name, withTime_ ? lister_.time() : runtime::DateTime{});
        lister_.next(runtime::kFileAttribute, name);
    }
}

// The entry as collectFilesDeep forms it from the listed folder's prefix and the name.
void SnapshotStream::add(std::string_view dirPrefix, std::string_view name,
                         const runtime::DateTime& time) {
    if (form_ == EntryForm::BareName) {
        entry_.assign(name);
    } else {
        if (form_ == EntryForm::RelativePath && dirPrefix.starts_with(rootPrefix_))
            dirPrefix.remove_prefix(rootPrefix_.size());
        entry_.assign(dirPrefix).append(name);
    }
    draft_.add(entry_, time);
}

bool SnapshotStream::collectDeep() {
    WorkState& ws = workState;
    if (pending_) pending_->finish();
    const int bound = 列表框2.count();
    // The stream followed work list 2 as the walk filled it; relative paths assumed the root
    // prefix of the start, which the root entry closing the list must give back.
    const Text rootEntryPrefix = 列表框2.item(bound - 1) + runtime::nativeRules().separator;
    if (!active_ || runtime::stopRequested() || folders_ != bound ||
        lastFolder_ != 列表框2.item(bound - 1) ||
        (form_ == EntryForm::RelativePath && rootEntryPrefix != rootPrefix_)) {
        giveUp();
        return false;
    }
    列表框1.clear();
    列表框1.assign(draft_.takeNames());
    // The loop over work list 2 would leave these.
    ws.itemIndex = bound + 1;
    ws.dirPrefix = rootEntryPrefix;
    ws.foundName.clear();
    return true;
}

void SnapshotStream::collectFlat(runtime::Finder& finder) {
    WorkState& ws = workState;
    ws.foundName = finder.first(ws.dirPrefix + runtime::kAllEntries, runtime::kFileAttribute);
    while (!ws.foundName.empty()) {
        if (!isDots(ws.foundName))
            add(ws.dirPrefix, ws.foundName, withTime_ ? finder.time() : runtime::DateTime{});
        if (runtime::stopRequested()) {
            ws.foundName.clear();
            break;
        }
        finder.next(runtime::kFileAttribute, ws.foundName);
    }
    runtime::TextArray names = draft_.takeNames();
    if (列表框1.count() == 0) {
        列表框1.assign(std::move(names));
    } else {
        for (std::size_t i = 0; i < names.size(); ++i)
            列表框1.append(names.view(i));
    }
}

bool SnapshotStream::write() {
    WorkState& ws = workState;
    const int bound = 列表框1.count();
    // The loop over work list 1 would leave these.
    ws.itemIndex = bound + 1;
    if (bound > 0) ws.currentEntry.assign(列表框1.items().view(bound - 1));
    if (runtime::stopRequested()) {
        giveUp();
        return false;
    }
    active_ = false;
    return draft_.commit();
}

void SnapshotStream::giveUp() {
    if (pending_) pending_->finish();
    if (active_) draft_.abandon();
    active_ = false;
}
