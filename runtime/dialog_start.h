// Where the folder browser and the file dialog open, and the name the file dialog ends with.
// The rules are the same on both platforms; the platform's dialogs only carry them out.
#pragma once

#include "runtime/text/path_rules.h"
#include "runtime/text/text.h"

namespace runtime {

struct DialogStart {
    Text folder;  // "": the dialog's own default (nothing known yet)
    Text name;    // the file dialog's offered name; "" for the folder browser
};

using FolderTest = bool (*)(const Text& path);

// The folder browser opens at the folder the field names; when that is gone, at the nearest
// folder above it that exists; with no absolute path in the field, at `last`.
DialogStart folderBrowserStart(const PathRules& rules, const Text& field, const Text& last,
                               FolderTest isFolder);

// The file dialog opens at the folder of the path, or the nearest existing one above it (else
// at `last`), with the path's last part offered as the name; a path that names a folder
// offers no name.
DialogStart fileDialogStart(const PathRules& rules, const Text& path, const Text& last,
                            FolderTest isFolder);

// A chosen name whose last part holds no dot gets an extension, as the Windows save dialog
// with a default extension does: the filter's ("文本文档|*.txt" gives ".txt"), else
// `defaultExtension` (".ini" or "ini").
Text withDefaultExtension(const PathRules& rules, const Text& path, const Text& filter,
                          const Text& defaultExtension);
// The extension that rule appends, without its dot ("txt").
Text appendedExtension(const Text& filter, const Text& defaultExtension);

// The folder where something was last chosen in a dialog of this run (a folder from the
// browser, the folder of a file from the file dialog); "" until then, and again after forget.
Text lastChosenFolder();
void noteChosenFolder(const Text& folder);
void noteChosenFile(const PathRules& rules, const Text& path);
// A new window starts a new run (tests load several in one process).
void forgetChosenFolder();

}  // namespace runtime
