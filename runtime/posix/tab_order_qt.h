// Inside the runtime: keyboard focus that moves the way the eye reads the window.
#pragma once

#include <vector>

class QWidget;

namespace runtime {

// Chains the controls' tab order row by row from the top, left to right within a row. A
// control starts a new row unless its top lies above the middle of the row's first control,
// so controls a pixel or two apart in height still share their row. Call again whenever a
// control has moved; hidden and disabled controls are skipped by the toolkit as usual.
void followScreenOrder(std::vector<QWidget*> controls);

}  // namespace runtime
