// Inside the runtime: the message box, the folder browser and the result-file dialog as the
// window shows them (Qt's own dialogs, never the desktop's, so that they speak Chinese too).
#pragma once

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

#include "runtime/dialog_start.h"
#include "runtime/text/text.h"
#include "runtime/window.h"

namespace runtime {

// One OK button captioned in the window's language, no icon on box or button, and at least as
// wide as the whole title with the title bar's buttons.
// A box of the style (kOkNoIcon, or kYesNoDefaultNo: 是 and 否, 否 the default).
QMessageBox* makeMessageBox(const Text& text, const Text& title, QWidget* parent,
                            int style = kOkNoIcon);

// After a change of the box's modality, which makes a window-modal box a sheet: a dialog again,
// framed as makeMessageBox framed it.
void keepBoxAsDialog(QMessageBox* box);

// The narrowest box a title needs: the title in a bold title-bar face, beside an icon and up
// to three buttons.
int boxWidthForTitle(const QString& title);

// Both dialogs open at start's folder (the current folder when it is ""); what the user
// changed in them (recent places, columns, view) lasts for the run and is never written to a
// settings file.
std::unique_ptr<QFileDialog> makeFolderBrowser(const Text& title, const Text& startFolder,
                                               QWidget* parent);

// filter: "description|pattern"; defaultExtension: appended, as the filter's extension, to a
// name typed without one (dialog_start.h); start.name: the name the dialog offers.
std::unique_ptr<QFileDialog> makeResultFileDialog(const Text& filter, const Text& defaultExtension,
                                                  const DialogStart& start, QWidget* parent);

// Keeps what the user changed in a dialog that has closed, for the next one of its kind.
void keepDialogState(const QFileDialog& dialog);

}  // namespace runtime
