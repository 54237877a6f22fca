// The two comparisons, which turn the snapshot files into the result file.
#pragma once

namespace engine {

// Click handler of 对比按钮, on the UI thread: new, deleted and modified files.
void snapshotReport();

// Last step of a two-folder job, on its worker thread: what B has and A lacks, and back.
void twoFolderReport();

}  // namespace engine
