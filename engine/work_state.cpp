/*
 * Holds the shared record and derives the snapshot paths from its run folder, by which a pass is
 * matched to its origin.
 */
#include "engine/work_state.h"

#include "runtime/text/path_rules.h"

namespace engine {

WorkState workState;

namespace {
// n must be 0 to 2, an index into kSnapshotFileNames; built afresh each call, so a changed runDir
// counts at once.
runtime::Text inRunDir(int n) {
    return workState.runDir + runtime::nativeRules().separator + snapshotFileNames()[n];
}
}  // namespace

const std::vector<runtime::Text>& snapshotFileNames() {
    static const std::vector<runtime::Text> names(std::begin(kSnapshotFileNames),
                                                  std::end(kSnapshotFileNames));
    return names;
}

runtime::Text snapshot1Path() {
    return inRunDir(0);
}
runtime::Text snapshot2Path() {
    return inRunDir(1);
}
runtime::Text indexPath() {
    return inRunDir(2);
}

bool passWritesSnapshot1() {
    return workState.snapshotFile == snapshot1Path();
}

SnapshotOrigin& passOrigin() {
    // Any snapshotFile other than snapshot 1's path, even an empty one, selects origin2.
    return passWritesSnapshot1() ? workState.origin1 : workState.origin2;
}

}  // namespace engine
