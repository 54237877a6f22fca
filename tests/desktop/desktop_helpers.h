// Shared by the desktop tests: the real window's widgets by design name, and texts of Qt's own
// dialogs as a user sees them.
#pragma once

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

#include "ui/main_window.h"

namespace desktop_tests {

// The main window, shown and active, so that keyboard focus behaves as on a desktop.
QWidget* activeMainWindow();
QWidget* widgetOf(ui::Control c);
// The design name of the widget that has the keyboard focus ("" when none has).
std::string focusName();

// Every caption, label, tooltip, title and column heading a dialog shows, with keyboard
// mnemonics ("&S", "(&S)") taken out.
std::vector<QString> visibleTexts(QWidget* dialog);
// True when a text has a Latin letter: an untranslated caption.
bool hasLatinLetter(const QString& s);

}  // namespace desktop_tests
