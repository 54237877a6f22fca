// The program's fixed texts, converted once from the UTF-8 source into its code page.
#pragma once

#include <string_view>

#include "runtime/text/text.h"

namespace ui {

struct Texts {
    runtime::Text windowTitle;  // main window
    // The title while a job runs, the count first (a narrow title bar cuts the end or the
    // middle): "已读取 ", the count, " 个文件", "，按 Esc 取消", " — ", windowTitle. While a
    // comparison reads the snapshot files: "读取快照：", the count, " 个文件", " — ", windowTitle.
    runtime::Text titleReading, titleFiles, titleCancel, titleSeparator, titleSnapshots;
    runtime::Text titleCompare;  // failures and most messages
    runtime::Text titleFolder;   // completion of a comparison, skin failure
    runtime::Text emptyField;
    runtime::Text missingSnapshot;
    runtime::Text resultWriteFailed;
    runtime::Text snapshotWriteFailed;
    // A pass that could not read a folder: folderMessage(readFailedHead, folder, reason, tail).
    runtime::Text readFailedHead, reasonOpen, reasonClose, readFailedTail;
    runtime::Text reasonMissing, reasonNotFolder, reasonDenied, reasonTooManyOpen, reasonNoMemory,
        reasonPathTooLong, reasonNetwork, reasonDevice;
    // No folder for the snapshot files: this head, the folder, "（", the reason, "）".
    runtime::Text folderUnusable;
    runtime::Text folderNoCache, folderNoRight, folderReadOnly, folderLink, folderNotOwn,
        folderFull, folderOther;
    runtime::Text threadFailed;
    runtime::Text alreadyRunning;
    runtime::Text runningAsksAttention;
    runtime::Text done;      // "已完成！"
    runtime::Text doneDots;  // "已完成..."
    runtime::Text skinWriteFailed;
    runtime::Text browseFolderTitle;
    runtime::Text browseFolderBTitle;
    runtime::Text aboutText;
    runtime::Text aboutTitle;
    runtime::Text headerNew, headerDeleted, headerModified;
    runtime::Text headerOnlyInB, headerOnlyInA;
    // The folders that could not be read, after the other sections (only when there are any).
    runtime::Text headerUnread, headerUnreadTwoFolders;
    // The question before a result replaces a file that is not one: the path, then this.
    runtime::Text replaceQuestion;
    // A CR and an LF of a name in a result line: the control pictures "␍" and "␊".
    runtime::Text pictureCr, pictureLf;
    // Captions.
    runtime::Text mode1, mode2, about, labelFolder, labelResult, browse, snapshot1, snapshot2,
        compare, subfolders, labelFolderA, labelFolderB, filter;
};

const Texts& texts();

// A folder named in a message with why: head, the folder, "（", the reason, "）", tail.
runtime::Text folderMessage(const runtime::Text& head, std::string_view folder,
                            const runtime::Text& reason, const runtime::Text& tail = {});

}  // namespace ui
