// The main window's table: every control with its place, caption and font, and the events
// bound to the program's handlers.
#include "ui/control_table.h"

#include "engine/reports.h"
#include "resources/embedded.h"
#include "ui/handlers.h"
#include "ui/main_window.h"
#include "ui/startup.h"
#include "ui/texts.h"

namespace ui {

using engine::snapshotReport;

// Builds a fresh description of the window by value; nothing is created here, and the handlers are
// only stored as pointers for the runtime to call on a click, at creation or before destruction. A
// control's id is its row's position counted from 1, so a row inserted in the middle renumbers
// those after it: 结果存放框, the eighth row, has id 8 and child id 107. Places and sizes are design
// pixels at 96 dpi. Rows may overlap, as 结果存放框 and 目标编辑框1 do at 8, 106, because the two radio
// buttons' handlers switch between layouts.
runtime::WindowDef mainWindowDef() {
    using runtime::ControlDef;
    using runtime::ControlKind;
    const Texts& t = texts();
    runtime::WindowDef def;
    def.title = t.windowTitle;
    // Width of the client area without the frame, in design pixels: at 144 dpi it becomes 342 *
    // 144 / 96 = 513.
    def.width = 342;
    // Client height of the snapshot layout, whose radio button starts checked; it must agree with
    // the height that layout sets when the user returns to it.
    def.height = 252;
    // The two-folder layout needs more height than the window opens with, so the tallest case is
    // given separately.
    def.tallestHeight = kTwoFolderHeight;
    def.left = 50;
    def.top = 50;
    def.icon = kIconBytes;
    def.iconSize = kIconSize;
    // clang-format off
    // name, kind, caption, left, top, width, height, font px, hand pointer, checked,
    // filter, extension, click handler
    def.controls = {
        {"单选框1", ControlKind::Radio, t.mode1, 8, 3, 72, 16, 0, false, true, {}, {}, applySnapshotLayout},
        {"单选框2", ControlKind::Radio, t.mode2, 83, 3, 72, 16, 0, false, false, {}, {}, applyTwoFolderLayout},
        {"按钮2", ControlKind::Button, t.about, 272, 3, 56, 24, 0, true, false, {}, {}, aboutBox},
        {"标签1", ControlKind::Label, t.labelFolder, 8, 19, 88, 24, 0, false, false, {}, {}, nullptr},
        {"目标编辑框", ControlKind::Edit, {}, 8, 44, 256, 32, 20, false, false, {}, {}, nullptr},
        {"目标选择按钮", ControlKind::Button, t.browse, 272, 45, 56, 32, 0, true, false, {}, {}, browseFolder},
        {"标签2", ControlKind::Label, t.labelResult, 8, 81, 88, 24, 0, false, false, {}, {}, nullptr},
        {"结果存放框", ControlKind::Edit, {}, 8, 106, 256, 32, 20, false, false, {}, {}, nullptr},
        {"目标编辑框1", ControlKind::Edit, {}, 8, 106, 256, 32, 20, false, false, {}, {}, nullptr},
        {"结果存放按钮", ControlKind::Button, t.browse, 272, 107, 56, 32, 0, true, false, {}, {}, chooseResultFile},
        {"结果存放按钮1", ControlKind::Button, t.browse, 272, 108, 56, 32, 0, true, false, {}, {}, browseFolderB},
        {"标签3", ControlKind::Label, t.labelResult, 8, 142, 88, 24, 0, false, false, {}, {}, nullptr},
        {"快照1按钮", ControlKind::Button, t.snapshot1, 26, 168, 72, 48, 16, true, false, {}, {}, snapshot1Clicked},
        {"快照2按钮", ControlKind::Button, t.snapshot2, 122, 168, 72, 48, 16, true, false, {}, {}, snapshot2Clicked},
        {"对比按钮", ControlKind::Button, t.compare, 218, 168, 72, 48, 16, true, false, {}, {}, snapshotReport},
        {"选择框1", ControlKind::Check, t.subfolders, 8, 204, 120, 16, 0, false, true, {}, {}, nullptr},
        {"按钮1", ControlKind::Button, t.compare, 95, 226, 104, 56, 20, true, false, {}, {}, twoFolderStart},
        {"列表框1", ControlKind::List, {}, 328, 192, 80, 64, 0, false, false, {}, {}, nullptr},
        {"列表框2", ControlKind::List, {}, 332, 126, 100, 58, 0, false, false, {}, {}, nullptr},
        {"通用对话框1", ControlKind::FileDialog, {}, 0, 0, 0, 0, 0, false, false, t.filter, ".ini", nullptr},
    };
    // clang-format on
    def.onCreated = startUp;
    // Counterpart of the creation hook: bound to the moment before the window goes, not to a
    // click.
    def.onAboutToDestroy = deleteSnapshotFiles;
    return def;
}

}  // namespace ui
