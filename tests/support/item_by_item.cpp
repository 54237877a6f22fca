/*
 * Lists files into work list 1 and then turns that list into a snapshot file, one profile write at
 * a time. A collector has to run before the writer: the deep one takes its folders from work list
 * 2, the flat one from workState.dirPrefix. Position and current names are kept in workState
 * throughout, and a stop request cuts each step short.
 */
#include "tests/support/item_by_item.h"

#include "engine/progress.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_format.h"
#include "engine/work_state.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/system/threads.h"
#include "runtime/text/path_rules.h"
#include "ui/main_window.h"

using runtime::Text;

namespace testing_support {

using namespace engine;
using namespace ui;

namespace {

// Lists dirPrefix with the attribute and calls act for every name but "." and "..".
template <typename Act>
void listFolder(runtime::Finder& finder, int attribute, Act&& act) {
    WorkState& ws = workState;
    ws.foundName = finder.first(ws.dirPrefix + runtime::kAllEntries, attribute);
    while (!ws.foundName.empty()) {
        if (ws.foundName != "." && ws.foundName != "..") act(ws.foundName);
        // Leaves foundName empty, as a listing that ran to its end does.
        if (runtime::stopRequested()) {
            ws.foundName.clear();
            return;
        }
        finder.next(attribute, ws.foundName);
    }
}

}  // namespace

void collectFilesDeepItemByItem(runtime::Finder& finder, EntryForm form) {
    WorkState& ws = workState;
    const char separator = runtime::nativeRules().separator;
    列表框1.clear();
    // The root entry closes work list 2; followed by the separator it is the root prefix.
    const Text rootPrefix = 列表框2.item(列表框2.count() - 1) + separator;
    const int bound = 列表框2.count();
    // itemIndex counts from 1 and the list from 0; after a full run over three folders it is left
    // at 4.
    for (ws.itemIndex = 1; ws.itemIndex <= bound; ++ws.itemIndex) {
        ws.dirPrefix = 列表框2.item(ws.itemIndex - 1) + separator;
        listFolder(finder, runtime::kFileAttribute, [&](const Text& name) {
            // A view into dirPrefix, which must not change while the folder is listed. With root
            // prefix "/t/", the folder prefix "/t/a/" shrinks to "a/", giving "a/x.txt"; files of
            // the root keep their bare name.
            std::string_view prefix = ws.dirPrefix;
            if (form == EntryForm::RelativePath && prefix.starts_with(rootPrefix))
                prefix.remove_prefix(rootPrefix.size());
            列表框1.append(Text(prefix) + name);
            addFilesRead(1);
        });
        // The return inside listFolder ends one folder only; this one ends the walk.
        if (runtime::stopRequested()) return;
    }
}

// Work list 1 is not cleared here, and dirPrefix must already end with the separator, since names
// are joined straight onto it.
void collectFilesFlatItemByItem(runtime::Finder& finder, EntryForm form) {
    listFolder(finder, runtime::kFileAttribute, [&](const Text& name) {
        列表框1.append(form == EntryForm::FullPath ? workState.dirPrefix + name : name);
        addFilesRead(1);
    });
}

bool writeSnapshotItemByItem(bool withTime, const std::vector<Text>& unread, EntryForm form,
                             const Text& rootPrefix) {
    WorkState& ws = workState;
    const Text& key = timeKey();
    const bool first = passWritesSnapshot1();
    const Text index = indexPath();
    runtime::profileDelete(ws.snapshotFile);
    if (first) runtime::profileDelete(index);

    const int bound = 列表框1.count();
    for (ws.itemIndex = 1; ws.itemIndex <= bound; ++ws.itemIndex) {
        // Breaks instead of returning, so that the deletion at the end still runs.
        if (runtime::stopRequested()) break;
        ws.currentEntry = 列表框1.item(ws.itemIndex - 1);
        runtime::profileWrite(ws.snapshotFile, ws.currentEntry, kMarkerKey, kMarkerValue);
        if (withTime) {
            // The entry itself is the path looked up, without rootPrefix put before it, so times
            // call for entries in the full form.
            runtime::profileWrite(
                ws.snapshotFile, ws.currentEntry, key,
                runtime::dateTimeText(runtime::modificationTime(ws.currentEntry)));
        }
        if (first) runtime::profileWrite(index, ws.currentEntry, kIndexKey, kIndexValue);
    }
    for (const Text& prefix : unread) {
        // "/t/later/" loses its separator, then in the relative form the root prefix "/t/",
        // leaving "later". The prefix must not be empty and, in that form, must lie below the
        // root.
        Text folder = prefix.substr(0, prefix.size() - 1);
        if (form == EntryForm::RelativePath) folder = folder.substr(rootPrefix.size());
        runtime::profileWrite(ws.snapshotFile, folder, unreadKey(), kUnreadValue);
    }
    // A file without sections is held by nobody: written empty, as a pass leaves it.
    const auto emptyIfNone = [](const Text& file) {
        return runtime::profileSectionCount(file) > 0 || runtime::writeBytes(file, "", 0);
    };

    // Evaluated left to right: after a stop nothing is flushed, and one failure is enough to
    // delete both files.
    const bool ok = !runtime::stopRequested() && emptyIfNone(ws.snapshotFile) &&
                    (!first || emptyIfNone(index)) &&
                    runtime::profileFlush(ws.snapshotFile, first ? index : Text());
    if (!ok) {
        runtime::profileDelete(ws.snapshotFile);
        if (first) runtime::profileDelete(index);
    }
    return ok;
}

}  // namespace testing_support
