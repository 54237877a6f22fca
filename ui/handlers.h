// Click handlers of the main window's buttons. All run on the UI thread.
#pragma once

namespace ui {

void snapshot1Clicked();  // 快照1按钮
void snapshot2Clicked();  // 快照2按钮
void twoFolderStart();    // 按钮1
void chooseResultFile();  // 结果存放按钮
void browseFolder();      // 目标选择按钮
void browseFolderB();     // 结果存放按钮1
void aboutBox();          // 按钮2

}  // namespace ui
