// The main window as the engine sees it: its controls (by their design names), the hidden work
// lists, the control sets and the two layouts. Includes nothing above the runtime; the table
// that binds the controls to the handlers is the application's (control_table.h).
#pragma once

#include <array>

#include "runtime/list_control.h"
#include "runtime/window.h"

namespace ui {

using runtime::Control;

// Controls, numbered in the order of the window's table.
inline constexpr Control mainWindowControl{0};
inline constexpr Control 单选框1{1};
inline constexpr Control 单选框2{2};
inline constexpr Control 按钮2{3};
inline constexpr Control 标签1{4};
inline constexpr Control 目标编辑框{5};
inline constexpr Control 目标选择按钮{6};
inline constexpr Control 标签2{7};
inline constexpr Control 结果存放框{8};
inline constexpr Control 目标编辑框1{9};
inline constexpr Control 结果存放按钮{10};
inline constexpr Control 结果存放按钮1{11};
inline constexpr Control 标签3{12};
inline constexpr Control 快照1按钮{13};
inline constexpr Control 快照2按钮{14};
inline constexpr Control 对比按钮{15};
inline constexpr Control 选择框1{16};
inline constexpr Control 按钮1{17};
inline constexpr Control 通用对话框1{20};

// Work list 1 and work list 2: the list controls 列表框1 and 列表框2, never shown.
extern runtime::ListControl 列表框1;
extern runtime::ListControl 列表框2;

inline constexpr std::array<Control, 13> lockSet{
    目标选择按钮, 结果存放按钮, 快照1按钮,  快照2按钮,   对比按钮, 结果存放按钮1, 单选框1,
    单选框2,      目标编辑框,   结果存放框, 目标编辑框1, 按钮1,    选择框1};
inline constexpr std::array<Control, 3> snapshotButtons{快照1按钮, 快照2按钮, 对比按钮};
inline constexpr std::array<Control, 10> snapshotModeInputs{
    目标选择按钮, 结果存放按钮, 快照1按钮,  快照2按钮, 对比按钮,
    单选框1,      单选框2,      目标编辑框, 选择框1,   结果存放框};
inline constexpr std::array<Control, 10> twoFolderModeInputs{
    目标选择按钮, 结果存放按钮, 结果存放按钮1, 单选框1, 单选框2,
    目标编辑框,   结果存放框,   目标编辑框1,   按钮1,   选择框1};

template <std::size_t N>
void enableSet(const std::array<Control, N>& set) {
    for (Control c : set)
        c.setEnabled(true);
}

// Disables lockSet in its order.
void disableInputs();
void applySnapshotLayout();
void applyTwoFolderLayout();
// The window's client-area height in 模式二, its taller layout.
inline constexpr int kTwoFolderHeight = 320;

}  // namespace ui
