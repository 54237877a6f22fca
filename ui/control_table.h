// The main window's table, with its events bound to the program's handlers.
#pragma once

#include "runtime/window.h"

namespace ui {

runtime::WindowDef mainWindowDef();

}  // namespace ui
