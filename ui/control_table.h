// The main window's table, with its events bound to the program's handlers.
#pragma once

#include "runtime/window.h"

runtime::WindowDef mainWindowDef();
