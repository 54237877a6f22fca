// The four workers of a job, each run on a thread of its own through its thread entry.
#pragma once

namespace engine {

void snapshotWorkerDeep();
void snapshotWorkerFlat();
void twoFolderWorkerDeep();
void twoFolderWorkerFlat();

// Thread entries: call the worker and return when it returns.
void snapshotWorkerDeepEntry();
void snapshotWorkerFlatEntry();
void twoFolderWorkerDeepEntry();
void twoFolderWorkerFlatEntry();

}  // namespace engine
