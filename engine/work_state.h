// The one program-wide record of shared state. Routines read and write its fields directly;
// at most one job runs at a time, so nothing here is locked.
#pragma once

#include <vector>

#include "runtime/text/text.h"
#include "runtime/text/text_list.h"
#include "runtime/walk/finder.h"
#include "runtime/window.h"

namespace engine {

// What a snapshot file of this run holds: 开始比较 pairs only a snapshot 1 and a snapshot 2
// taken in snapshot mode of one folder, with the same choice of subfolders.
struct SnapshotOrigin {
    bool taken = false;         // a pass of this run wrote the file and it stands
    bool snapshotMode = false;  // full paths and times, not a half of a two-folder job
    bool deep = false;          // with subfolders
    runtime::Text rootPrefix;   // the folder, as the pass's root prefix
    bool operator==(const SnapshotOrigin&) const = default;
};

struct WorkState {
    runtime::Text snapshotFile;       // snapshot file the current pass writes
    runtime::Text runDir;             // folder of the executable, no trailing separator
    runtime::Text dirPrefix;          // folder being listed, as the prefix of its full paths
    runtime::Text foundName;          // last name the finder returned
    int levelCount = 0;               // items at the front of work list 1 forming the level
    int itemIndex = 0;                // 1-based position of the counted loop that runs
    runtime::Text currentEntry;       // entry being written
    runtime::Text rootFolder;         // root folder of the current two-folder pass
    int reportFileNo = 0;             // result file open in twoFolderReport
    runtime::TextList sectionNames;   // index file's names read by the last two-folder comparison
    SnapshotOrigin origin1, origin2;  // of quorvel1.ini and quorvel2.ini, as the passes left them
    runtime::FolderFailure readFailure;  // the folder the last failed pass could not read, and why
    runtime::Text resultAsked;           // a result path whose replacement the user has allowed
    runtime::Text folderProblem;  // why no snapshot can be kept (said instead of a pass), or ""
    runtime::Control jobButton;   // the button that started the running job: the focus after it
};

extern WorkState workState;

// The snapshot files' names: snapshot 1, snapshot 2, the index file.
inline constexpr const char* kSnapshotFileNames[] = {"quorvel1.ini", "quorvel2.ini",
                                                     "quorvel3.ini"};

// Paths of the snapshot files: runDir, the separator, then the file's name.
runtime::Text snapshot1Path();  // quorvel1.ini
runtime::Text snapshot2Path();  // quorvel2.ini
runtime::Text indexPath();      // quorvel3.ini

// The names of those three files in runDir.
const std::vector<runtime::Text>& snapshotFileNames();

// True when the pass writes snapshot 1 (snapshotFile is exactly snapshot1Path()).
bool passWritesSnapshot1();

// The origin of the snapshot file that snapshotFile names.
SnapshotOrigin& passOrigin();

}  // namespace engine
