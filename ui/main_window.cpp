#include "ui/main_window.h"

#include <span>

#include "ui/texts.h"

namespace ui {

runtime::ListControl 列表框1;
runtime::ListControl 列表框2;

void disableInputs() {
    for (Control c : lockSet)
        c.setEnabled(false);
}

namespace {

// What a layout changes, in the order it changes it: two captions, three tops, the window's
// height, then the controls it enables, hides and shows.
struct Layout {
    const runtime::Text Texts::*label1;
    const runtime::Text Texts::*label2;
    int checkBoxTop, resultBoxTop, resultButtonTop, height;
    std::span<const Control> enable, hide, show;
};

void apply(const Layout& l) {
    const Texts& t = texts();
    标签1.setText(t.*l.label1);
    标签2.setText(t.*l.label2);
    选择框1.setTop(l.checkBoxTop);
    结果存放框.setTop(l.resultBoxTop);
    结果存放按钮.setTop(l.resultButtonTop);
    mainWindowControl.setHeight(l.height);
    for (Control c : l.enable)
        c.setEnabled(true);
    for (Control c : l.hide)
        c.setShown(false);
    for (Control c : l.show)
        c.setShown(true);
}

constexpr Control kSnapshotRow[] = {快照1按钮, 快照2按钮, 对比按钮};
constexpr Control kFolderBRows[] = {标签3, 目标编辑框1, 结果存放按钮1, 按钮1};

}  // namespace

void applySnapshotLayout() {
    // The first nine of snapshotModeInputs: the result box keeps its enabled state.
    apply({&Texts::labelFolder, &Texts::labelResult, 142, 107, 108, 252,
           std::span(snapshotModeInputs).first(9), kFolderBRows, kSnapshotRow});
}

void applyTwoFolderLayout() {
    apply({&Texts::labelFolderA, &Texts::labelFolderB, 204, 167, 168, kTwoFolderHeight,
           twoFolderModeInputs, kSnapshotRow, kFolderBRows});
}

}  // namespace ui
