/*
 * Walks folders breadth first, with work list 1 as the queue of folders still to be listed and
 * work list 2 as the growing result. Each listing reads the folder named by dirPrefix, so
 * formRootPrefix comes first, then boundWalk, then the walk. Collecting entries is left to the
 * SnapshotStream, which can follow a deep walk as its sink.
 */
#include "engine/folder_walk.h"

#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/text/path_rules.h"
#include "ui/main_window.h"

namespace engine {

using runtime::Text;
using ui::列表框1;
using ui::列表框2;

namespace {

char separator() {
    return runtime::nativeRules().separator;
}

// Lists dirPrefix with the attribute and calls act for every name but "." and "..".
template <typename Act>
void listFolder(runtime::Finder& finder, int attribute, Act&& act) {
    WorkState& ws = workState;
    ws.foundName = finder.first(ws.dirPrefix + runtime::kAllEntries, attribute);
    while (!ws.foundName.empty()) {
        if (ws.foundName != "." && ws.foundName != "..") act(ws.foundName);
        if (runtime::jobStopping()) {
            // An empty foundName is also how a finished listing ends, so a stopped one leaves the
            // same state.
            ws.foundName.clear();
            return;
        }
        finder.next(attribute, ws.foundName);
    }
}

void appendFolder(const Text& name, FolderSink* sink) {
    runtime::allocationPoint(runtime::AllocationSite::WorkList);
    Text path = workState.dirPrefix + name;
    列表框1.append(path);
    列表框2.append(path);
    if (sink) sink->folder(path);
}

}  // namespace

void formRootPrefix(const Text& rootText) {
    workState.dirPrefix = runtime::nativeRules().rootPrefix(rootText);
}

void boundWalk(runtime::Finder& finder) {
    finder.setBounds(workState.dirPrefix, workState.runDir, snapshotFileNames());
}

void walkDirectories(runtime::Finder& finder, Text (*rootText)(), FolderSink* sink) {
    WorkState& ws = workState;
    auto appendFolderTo = [sink](const Text& name) { appendFolder(name, sink); };
    listFolder(finder, runtime::kFolderAttribute, appendFolderTo);
    // With no deeper level the list is empty, and the loop relies on item(-1) giving an empty
    // text.
    while (!列表框1.item(列表框1.count() - 1).empty()) {
        if (runtime::jobStopping()) return;
        ws.levelCount = 列表框1.count();
        // Fixed before the loop, since listing appends children to this same list; they wait for
        // the next level.
        const int bound = 列表框1.count();
        for (ws.itemIndex = 1; ws.itemIndex <= bound; ++ws.itemIndex) {
            // Overwrites the root prefix, which is why boundWalk has to run before.
            ws.dirPrefix = 列表框1.item(ws.itemIndex - 1) + separator();
            listFolder(finder, runtime::kFolderAttribute, appendFolderTo);
            if (runtime::jobStopping()) return;
        }
        // Drops the level just listed: from a, b, a/c with levelCount 2, only a/c stays.
        for (int k = 0; k < ws.levelCount; ++k)
            列表框1.removeAt(0);
    }
    const Text rootEntry = runtime::nativeRules().rootEntry(rootText());
    列表框2.append(rootEntry);
    if (sink) sink->folder(rootEntry);
}

void collectFilesDeep(SnapshotStream& stream) {
    stream.collectDeep();
}

void collectFilesFlat(runtime::Finder& finder, SnapshotStream& stream) {
    stream.collectFlat(finder);
}

}  // namespace engine
