#include "engine/work_state.h"

#include "runtime/path_rules.h"

WorkState workState;

namespace {
runtime::Text inRunDir(const char* name) {
    return workState.runDir + runtime::nativeRules().separator + name;
}
}  // namespace

runtime::Text snapshot1Path() {
    return inRunDir(kSnapshotFileNames[0]);
}
runtime::Text snapshot2Path() {
    return inRunDir(kSnapshotFileNames[1]);
}
runtime::Text indexPath() {
    return inRunDir(kSnapshotFileNames[2]);
}

bool passWritesSnapshot1() {
    return workState.snapshotFile == snapshot1Path();
}
