// The two comparisons, which turn the snapshot files into the result file.
#pragma once

namespace engine {

// Click handler of 对比按钮, on the UI thread: new, deleted and modified files.
void snapshotReport();

// Last step of a two-folder job, on its worker thread: what B has and A lacks, and back.
void twoFolderReport();

// On the UI thread, before a comparison writes its result to the path in 结果存放框: true
// when nothing but perhaps a folder stands there, an earlier result of this tool does, the
// file dialog asked already (resultAsked), or the user answers 是 to the question.
bool resultMayReplace();

}  // namespace engine
