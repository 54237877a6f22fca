// Inside the runtime: the message box, the folder browser and the result-file dialog as the
// window shows them (Qt's own dialogs, never the desktop's, so that they speak Chinese too).
#pragma once

#include <QFileDialog>
#include <QMessageBox>

#include <memory>

#include "runtime/text.h"

namespace runtime {

// One OK button captioned in the window's language, no icon on box or button, and at least as
// wide as the whole title with the title bar's buttons.
QMessageBox* makeMessageBox(const Text& text, const Text& title, QWidget* parent);

// The narrowest box a title needs: the title in a bold title-bar face, beside an icon and up
// to three buttons.
int boxWidthForTitle(const QString& title);

std::unique_ptr<QFileDialog> makeFolderBrowser(const Text& title, QWidget* parent);

// filter: "description|pattern"; startFolder: where the dialog opens when it exists;
// fileName: the name it offers.
std::unique_ptr<QFileDialog> makeResultFileDialog(const Text& filter, const Text& startFolder,
                                                  const Text& fileName, QWidget* parent);

}  // namespace runtime
