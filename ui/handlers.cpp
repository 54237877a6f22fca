#include "ui/handlers.h"

#include "engine/passes.h"
#include "engine/reports.h"
#include "engine/work_state.h"
#include "runtime/system/threads.h"
#include "runtime/window.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace ui {

using engine::snapshot1Path;
using engine::snapshot2Path;
using engine::snapshotWorkerDeepEntry;
using engine::snapshotWorkerFlatEntry;
using engine::twoFolderWorkerDeepEntry;
using engine::twoFolderWorkerFlatEntry;
using engine::workState;

namespace {

bool emptyField(Control c) {
    if (!c.text().empty()) return false;
    runtime::messageBox(texts().emptyField, runtime::kOkNoIcon, texts().titleCompare);
    return true;
}

// No snapshot can be kept: a pass would only fail to write it.
bool noSnapshotFolder() {
    if (workState.folderProblem.empty()) return false;
    runtime::messageBox(workState.folderProblem, runtime::kOkNoIcon, texts().titleCompare);
    return true;
}

// Starts the job's worker; when no thread can be had, says so and gives the inputs back.
template <std::size_t N>
void startWorker(void (*entry)(), const std::array<Control, N>& modeInputs) {
    if (runtime::startThread(entry) || runtime::stopRequested()) return;
    runtime::messageBox(texts().threadFailed, runtime::kOkNoIcon, texts().titleCompare);
    enableSet(modeInputs);
    workState.jobButton.focus();
}

void startSnapshot(runtime::Text path, Control button) {
    if (emptyField(目标编辑框) || emptyField(结果存放框) || noSnapshotFolder()) return;
    workState.snapshotFile = std::move(path);
    workState.jobButton = button;
    // From here on the file is this pass's, or nothing: a retake that fails leaves no stale
    // snapshot to be compared.
    engine::passOrigin() = engine::SnapshotOrigin{};
    // Locked before the thread starts, so a quick second click cannot start a second pass.
    disableInputs();
    startWorker(选择框1.checkState() == 1 ? snapshotWorkerDeepEntry : snapshotWorkerFlatEntry,
                snapshotModeInputs);
}

}  // namespace

void snapshot1Clicked() {
    startSnapshot(snapshot1Path(), 快照1按钮);
}
void snapshot2Clicked() {
    startSnapshot(snapshot2Path(), 快照2按钮);
}

void twoFolderStart() {
    if (emptyField(目标编辑框) || emptyField(结果存放框) || emptyField(目标编辑框1) ||
        noSnapshotFolder())
        return;
    // Asked before the job, not after it: a long job must not end on a question.
    if (!engine::resultMayReplace()) return;
    // Whatever the files held is replaced by this job's passes, or by nothing.
    workState.origin1 = workState.origin2 = engine::SnapshotOrigin{};
    workState.snapshotFile = snapshot1Path();
    workState.rootFolder = 目标编辑框.text();
    workState.jobButton = 按钮1;
    disableInputs();
    startWorker(选择框1.checkState() == 1 ? twoFolderWorkerDeepEntry : twoFolderWorkerFlatEntry,
                twoFolderModeInputs);
}

void chooseResultFile() {
    // The dialog starts from the path in the field, so a cancel gives the field back unchanged.
    通用对话框1.setFileName(结果存放框.text());
    // A file chosen there was asked about by the dialog, if it stood: not asked again.
    if (runtime::showFileDialog(通用对话框1)) workState.resultAsked = 通用对话框1.fileName();
    结果存放框.setText(通用对话框1.fileName());
}

void browseFolder() {
    目标编辑框.setText(runtime::folderBrowser(texts().browseFolderTitle, 目标编辑框.text()));
}

void browseFolderB() {
    目标编辑框1.setText(runtime::folderBrowser(texts().browseFolderBTitle, 目标编辑框1.text()));
}

void aboutBox() {
    runtime::messageBox(texts().aboutText, runtime::kOkNoIcon, texts().aboutTitle);
}

}  // namespace ui
