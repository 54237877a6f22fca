// Message boxes and the keyboard.
#pragma once

class QMessageBox;

namespace runtime {

// The box answers a key (Enter, Return, Space, Select, Escape: all mean its one button) only
// when the key went down and came up while the box was shown. A key whose release goes to a
// box that has already closed stays down at the X server, which then repeats it into the
// next window with the focus: the next box would take the first repeat for its answer and
// close the moment it shows, and its worker would go on unanswered.
void answerOnlyKeysPressedWhileShown(QMessageBox* box);

}  // namespace runtime
