#include "engine/work_state.h"

#include "runtime/path_rules.h"

WorkState workState;

namespace {
runtime::Text inRunDir(const char* name) {
    return workState.runDir + runtime::nativeRules().separator + name;
}
}  // namespace

runtime::Text snapshot1Path() {
    return inRunDir("quorvel1.ini");
}
runtime::Text snapshot2Path() {
    return inRunDir("quorvel2.ini");
}
runtime::Text indexPath() {
    return inRunDir("quorvel3.ini");
}

bool passWritesSnapshot1() {
    return workState.snapshotFile == snapshot1Path();
}
