#include "engine/folder_walk.h"

#include <cstdint>

#include "engine/progress.h"
#include "engine/snapshot_stream.h"
#include "engine/work_state.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/text/path_rules.h"
#include "ui/main_window.h"

using runtime::Text;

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
        if (runtime::stopRequested()) {
            ws.foundName.clear();
            return;
        }
        finder.next(attribute, ws.foundName);
    }
}

// Files read, told to the job's count per folder and per thousand, not per file.
class FilesRead {
public:
    FilesRead() = default;
    FilesRead(const FilesRead&) = delete;
    FilesRead& operator=(const FilesRead&) = delete;
    ~FilesRead() { flush(); }
    void one() {
        if (++n_ == kEvery) flush();
    }
    void flush() {
        if (n_) addFilesRead(n_);
        n_ = 0;
    }

private:
    static constexpr std::uint64_t kEvery = 1024;
    std::uint64_t n_ = 0;
};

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
    while (!列表框1.item(列表框1.count() - 1).empty()) {
        if (runtime::stopRequested()) return;
        ws.levelCount = 列表框1.count();
        const int bound = 列表框1.count();
        for (ws.itemIndex = 1; ws.itemIndex <= bound; ++ws.itemIndex) {
            ws.dirPrefix = 列表框1.item(ws.itemIndex - 1) + separator();
            listFolder(finder, runtime::kFolderAttribute, appendFolderTo);
            if (runtime::stopRequested()) return;
        }
        for (int k = 0; k < ws.levelCount; ++k)
            列表框1.removeAt(0);
    }
    const Text rootEntry = runtime::nativeRules().rootEntry(rootText());
    列表框2.append(rootEntry);
    if (sink) sink->folder(rootEntry);
}

void collectFilesDeep(runtime::Finder& finder, EntryForm form, SnapshotStream* stream) {
    if (stream && stream->collectDeep()) return;
    WorkState& ws = workState;
    列表框1.clear();
    // The root entry closes work list 2; followed by the separator it is the root prefix.
    const Text rootPrefix = 列表框2.item(列表框2.count() - 1) + separator();
    const int bound = 列表框2.count();
    Text entry;  // reused for every entry
    FilesRead read;
    for (ws.itemIndex = 1; ws.itemIndex <= bound; ++ws.itemIndex) {
        ws.dirPrefix = 列表框2.item(ws.itemIndex - 1) + separator();
        listFolder(finder, runtime::kFileAttribute, [&](const Text& name) {
            std::string_view prefix = ws.dirPrefix;
            if (form == EntryForm::RelativePath &&
                prefix.substr(0, rootPrefix.size()) == rootPrefix)
                prefix.remove_prefix(rootPrefix.size());
            entry.assign(prefix).append(name);
            列表框1.append(entry);
            read.one();
        });
        read.flush();
        if (runtime::stopRequested()) return;
    }
}

void collectFilesFlat(runtime::Finder& finder, EntryForm form, SnapshotStream* stream) {
    if (stream && stream->active()) {
        stream->collectFlat(finder);
        return;
    }
    FilesRead read;
    listFolder(finder, runtime::kFileAttribute, [&](const Text& name) {
        if (form == EntryForm::FullPath)
            列表框1.append(workState.dirPrefix + name);
        else
            列表框1.append(name);
        read.one();
    });
}
