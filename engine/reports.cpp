#include "engine/reports.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "engine/progress.h"
#include "engine/snapshot_files.h"
#include "engine/snapshot_format.h"
#include "engine/work_state.h"
#include "runtime/command.h"
#include "runtime/files.h"
#include "runtime/profile/profile.h"
#include "runtime/profile/profile_scan.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/threads.h"
#include "runtime/text/path_rules.h"
#include "runtime/window.h"
#include "ui/main_window.h"
#include "ui/texts.h"

namespace engine {

using runtime::Text;
using ui::disableInputs;
using ui::enableSet;
using ui::snapshotModeInputs;
using ui::Texts;
using ui::texts;
using ui::twoFolderModeInputs;
using ui::列表框1;
using ui::列表框2;
using ui::目标编辑框;
using ui::目标编辑框1;
using ui::结果存放框;

namespace {

// Present as the profile layer reads them: plain files, not links.
bool allSnapshotFilesExist() {
    return runtime::ownFileExists(snapshot1Path()) && runtime::ownFileExists(snapshot2Path()) &&
           runtime::ownFileExists(indexPath());
}

// Snapshot 1 and snapshot 2 of one folder, both taken this run in snapshot mode, with the same
// choice of subfolders: anything else would report one folder's files against another's.
bool snapshotsPair() {
    const SnapshotOrigin& a = workState.origin1;
    return a.taken && a.snapshotMode && a == workState.origin2;
}

struct NameHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};
using NameSet = std::unordered_set<std::string, NameHash, std::equal_to<>>;

// The folders that the passes of a comparison could not read: each snapshot's records, in its
// walk order, and what they keep out of a result section: every name below one of them (of
// either snapshot), and, where the names are snapshot 2's own sections, its records themselves.
struct UnreadFolders {
    runtime::TextArray first, second;
    NameSet below;    // each folder with the separator after it
    NameSet records;  // snapshot 2's
    bool any() const { return first.size() > 0 || second.size() > 0; }

    UnreadFolders(const Text& q1, const Text& q2)
        : first(runtime::profileSectionsWith(q1, unreadKey())),
          second(runtime::profileSectionsWith(q2, unreadKey())) {
        const char sep = runtime::nativeRules().separator;
        for (const runtime::TextArray* list : {&first, &second})
            for (std::size_t i = 0; i < list->size(); ++i)
                below.insert(std::string(list->view(i)) + sep);
        for (std::size_t i = 0; i < second.size(); ++i)
            records.emplace(second.view(i));
    }
    bool hides(std::string_view name, bool withRecords) const {
        if (withRecords && records.find(name) != records.end()) return true;
        const char sep = runtime::nativeRules().separator;
        for (std::size_t at = name.find(sep); at != std::string_view::npos;
             at = name.find(sep, at + 1))
            if (below.find(name.substr(0, at + 1)) != below.end()) return true;
        return false;
    }
};

// The result may not be one of the snapshot files it is made from: written over one, it would
// be read as the comparison goes on and compared against by the next one.
int openResult(const Text& path) {
    const Text own[] = {snapshot1Path(), snapshot2Path(), indexPath()};
    return runtime::openForWriting(path, runtime::kOpenForOutput, runtime::kShareDenyWrite, own);
}

// The loops read their items a chunk of entries at a time, each read as its own item read would
// give it; the scans read the next chunks on threads of their own while one is written out.
// itemIndex steps by chunks and ends, as after a counted loop, one past the bound.
constexpr int kChunk = 4096;

// Result lines; the first failed write (a full disk) sticks, and nothing more is written.
struct ResultWriter {
    int fileNo;
    bool ok = true;
    // Names left out of the section being written, when a pass could not read a folder.
    const UnreadFolders* unread = nullptr;
    bool hideRecords = false;               // the section lists snapshot 2's own sections
    std::vector<std::string_view> lines{};  // a chunk's lines, written in one go
    std::deque<Text> shown{};               // names that hold a line break, as written
    void line(std::string_view text) {
        runtime::allocationPoint(runtime::AllocationSite::ResultLine);
        if (ok && !runtime::jobStopping()) ok = runtime::writeLine(fileNo, text);
    }
    // One file is one line: a CR or LF in a name is written as its control picture ("␍",
    // "␊"), so no name can start a line of its own. Other names go out byte for byte.
    void entries(const runtime::ProfileScan::Picked& names) {
        if (!ok || names.empty() || runtime::jobStopping()) return;
        runtime::allocationPoint(runtime::AllocationSite::ResultLine);
        lines.clear();
        shown.clear();
        for (const std::string_view name : names) {
            if (unread && unread->hides(name, hideRecords)) continue;
            // Two scans for one byte each: a set of two bytes is looked for byte by byte.
            if (name.find('\n') == std::string_view::npos &&
                name.find('\r') == std::string_view::npos) {
                lines.push_back(name);
                continue;
            }
            const Texts& t = texts();
            Text& picture = shown.emplace_back();
            for (char c : name) {
                if (c == '\r')
                    picture += t.pictureCr;
                else if (c == '\n')
                    picture += t.pictureLf;
                else
                    picture += c;
            }
            lines.push_back(picture);
        }
        ok = runtime::writeLines(fileNo, lines);
    }
};

// Closes the result file and tells the user. A stopped or cancelled job leaves no half-written
// result.
void finishResult(ResultWriter& out) {
    // Lines missing from a result would pass for a real one: a stopped or cancelled job or a
    // full disk leaves no result file at all (through a link: no target; the link stays). The
    // job is kept or undone here: an Esc after this point comes too late.
    const bool cancelled = runtime::settleJob();
    const bool ok =
        runtime::closeOrDiscard(out.fileNo, out.ok && !cancelled && !runtime::stopRequested());
    if (runtime::stopRequested() || cancelled) return;
    endJobProgress();
    // Before the box: the window waits from here on.
    runtime::withMemory(releaseJobMemory);
    const Texts& t = texts();
    if (!ok) {
        runtime::messageBox(t.resultWriteFailed, runtime::kOkNoIcon, t.titleCompare);
        return;
    }
    runtime::messageBox(t.done, runtime::kOkNoIcon, t.titleFolder);
    if (runtime::stopRequested()) return;
    runtime::runCommandLine(runtime::kViewerPrefix + 结果存放框.text());
}

// What the comparison read stays on disk; the parsed copies go, so a finished job gives its
// memory back.
void forgetSnapshots() {
    runtime::profileForget(snapshot1Path());
    runtime::profileForget(snapshot2Path());
    runtime::profileForget(indexPath());
}

// Writes the result's lines. Out of memory on this thread or on a scan's, the result is not
// whole: it goes as after a failed write, and the work list's names with it.
template <typename Lines>
void writeResult(ResultWriter& out, Lines&& lines) {
    if (runtime::withMemory(lines)) return;
    out.ok = false;
    列表框1.clear();
}

// Out of memory before the result was open or after it was closed: the comparison says so and
// gives the inputs back.
template <typename Set>
void reportOutOfMemory(const Set& giveBack) {
    runtime::withMemory(forgetSnapshots);
    if (runtime::stopRequested() || runtime::settleJob()) return;
    endJobProgress();
    runtime::withMemory([&] {
        runtime::messageBox(texts().resultWriteFailed, runtime::kOkNoIcon, texts().titleCompare);
    });
    if (!runtime::stopRequested()) runtime::withMemory([&] { enableSet(giveBack); });
}

// Work list 1 gets the names in array order, as a counted loop appending them would leave it.
void fillWorkList1(runtime::TextArray names) {
    workState.itemIndex = static_cast<int>(names.size()) + 1;
    列表框1.assign(std::move(names));
}

// A scan's picks, a chunk at a time. itemIndex steps by chunks over `bound` entries and ends
// one past it, as after a counted loop; a stop or a failed write leaves it where it was.
void writeScan(ResultWriter& out, runtime::ProfileScan& scan, int bound) {
    WorkState& ws = workState;
    for (ws.itemIndex = 1; ws.itemIndex <= bound && out.ok; ws.itemIndex += kChunk) {
        if (runtime::jobStopping()) return;
        out.entries(scan.picked(static_cast<std::size_t>(ws.itemIndex - 1)));
    }
    if (ws.itemIndex > bound) ws.itemIndex = bound + 1;
}

// Names of work list 1 that `file` lacks, in list order.
void writeAbsentFrom(ResultWriter& out, const Text& file) {
    writeScan(
        out,
        *runtime::ProfileScan::lacking(file, 列表框1.items(), kMarkerKey, kMarkerValue, kChunk),
        列表框1.count());
}

// New files: the entries of snapshot 2, in its order, that snapshot 1 lacks. Drawn from
// snapshot 2 itself, so a retaken snapshot 1 or a second comparison still lists them.
void writeNew(ResultWriter& out, const Text& q1, const Text& q2) {
    const auto added =
        runtime::ProfileScan::sectionsLacking(q2, q1, kMarkerKey, kMarkerValue, kChunk);
    writeScan(out, *added, static_cast<int>(added->size()));
}

// Modified files: both times recorded (t1 and t2 not empty) and different.
void writeModified(ResultWriter& out, const Text& q1, const Text& q2) {
    writeScan(out, *runtime::ProfileScan::differing(q1, q2, 列表框1.items(), timeKey(), kChunk),
              列表框1.count());
}

// The last section, only when a pass could not read a folder: the header, then the folders of
// each list in turn, each once (a folder of both lists under the first), as `shown` writes it.
template <typename Shown>
void writeUnread(ResultWriter& out, const Text& header, const runtime::TextArray& first,
                 const runtime::TextArray& second, bool onceInBoth, Shown&& shown) {
    out.unread = nullptr;
    out.line(header);
    NameSet written;
    runtime::ProfileScan::Picked lines;
    std::deque<Text> held;
    for (const runtime::TextArray* list : {&first, &second}) {
        const bool isFirst = list == &first;
        for (std::size_t i = 0; i < list->size(); ++i) {
            const std::string_view folder = list->view(i);
            if (onceInBoth && !written.emplace(folder).second) continue;
            lines.push_back(held.emplace_back(shown(folder, isFirst)));
        }
    }
    out.entries(lines);
}

}  // namespace

bool resultMayReplace() {
    const Texts& t = texts();
    const Text path = 结果存放框.text();
    // An earlier result starts with one of its headers, as it was written.
    std::size_t longest = 0;
    const Text* headers[] = {
        &t.headerNew,     &t.headerDeleted, &t.headerModified,        &t.headerOnlyInB,
        &t.headerOnlyInA, &t.headerUnread,  &t.headerUnreadTwoFolders};
    for (const Text* h : headers)
        longest = std::max(longest, h->size() + 2);
    Text head;
    if (!runtime::fileStart(path, longest, head)) return true;
    for (const Text* h : headers)
        if (std::string_view(head).starts_with(*h + "\r\n")) return true;
    if (!path.empty() && path == workState.resultAsked) return true;
    return runtime::messageBox(path + t.replaceQuestion, runtime::kYesNoDefaultNo,
                               t.titleCompare) == runtime::kAnswerYes;
}

namespace {

void snapshotReportSteps() {
    const Texts& t = texts();
    列表框2.clear();
    runtime::TextArray names;
    if (!allSnapshotFilesExist() || !snapshotsPair()) {
        runtime::messageBox(t.missingSnapshot, runtime::kOkNoIcon, t.titleCompare);
    } else if (resultMayReplace()) {
        disableInputs();
        const ReadingProgress reading;
        ResultWriter out{openResult(结果存放框.text())};
        if (out.fileNo == 0) {
            runtime::messageBox(t.resultWriteFailed, runtime::kOkNoIcon, t.titleCompare);
        } else {
            writeResult(out, [&] {
                const Text q1 = snapshot1Path(), q2 = snapshot2Path();
                const UnreadFolders unread(q1, q2);
                out.line(t.headerNew);
                // A new record of a folder is no new file, nor is anything below one.
                if (unread.any()) out.unread = &unread;
                out.hideRecords = true;
                writeNew(out, q1, q2);
                out.hideRecords = false;

                // The local array of names hands its texts to work list 1 and is empty after.
                // Work list 1 is emptied first, so the two lists never stand in memory together.
                列表框1.clear();
                names = runtime::profileSections(indexPath());
                fillWorkList1(std::move(names));

                out.line(t.headerDeleted);
                writeAbsentFrom(out, q2);

                out.line(t.headerModified);
                writeModified(out, q1, q2);

                if (unread.any())
                    writeUnread(out, t.headerUnread, unread.first, unread.second, true,
                                [](std::string_view folder, bool) { return Text(folder); });
                out.unread = nullptr;
            });
            finishResult(out);
        }
    }
    forgetSnapshots();
    if (runtime::stopRequested()) return;
    runtime::withMemory(releaseJobMemory);
    enableSet(snapshotModeInputs);
}

void twoFolderReportSteps() {
    WorkState& ws = workState;
    const Texts& t = texts();
    列表框2.clear();
    if (!allSnapshotFilesExist()) {
        if (!runtime::settleJob()) {
            endJobProgress();
            runtime::messageBox(t.missingSnapshot, runtime::kOkNoIcon, t.titleCompare);
        }
    } else {
        disableInputs();
        ws.reportFileNo = openResult(结果存放框.text());
        if (ws.reportFileNo == 0) {
            if (!runtime::settleJob()) {
                endJobProgress();
                runtime::messageBox(t.resultWriteFailed, runtime::kOkNoIcon, t.titleCompare);
            }
        } else {
            ResultWriter out{ws.reportFileNo};
            writeResult(out, [&] {
                const UnreadFolders unread(snapshot1Path(), snapshot2Path());
                if (unread.any()) out.unread = &unread;
                out.line(t.headerOnlyInB);
                writeAbsentFrom(out, snapshot1Path());

                列表框1.clear();
                ws.sectionNames.assign(runtime::profileSections(indexPath()));
                fillWorkList1(ws.sectionNames.items());

                out.line(t.headerOnlyInA);
                writeAbsentFrom(out, snapshot2Path());

                // Each folder under its own side's path: folder A's text or folder B's,
                // joined with the path relative to it.
                if (unread.any()) {
                    const runtime::PathRules& rules = runtime::nativeRules();
                    const Text a = rules.rootPrefix(目标编辑框.text());
                    const Text b = rules.rootPrefix(目标编辑框1.text());
                    writeUnread(out, t.headerUnreadTwoFolders, unread.first, unread.second, false,
                                [&](std::string_view folder, bool inA) {
                                    Text shown = inA ? a : b;
                                    shown.append(folder);
                                    return shown;
                                });
                }
                out.unread = nullptr;
            });
            finishResult(out);
        }
    }
    forgetSnapshots();
    // A cancelled job is given back by its worker, with its files gone.
    if (runtime::jobStopping()) return;
    enableSet(twoFolderModeInputs);
}

}  // namespace

// On the UI thread, inside the click: nothing may leave it for the event loop.
void snapshotReport() {
    if (!runtime::withMemory(snapshotReportSteps)) reportOutOfMemory(snapshotModeInputs);
    // After its last box, as after a pass: Enter compares again.
    if (!runtime::stopRequested()) ui::对比按钮.focus();
}

void twoFolderReport() {
    if (!runtime::withMemory(twoFolderReportSteps)) reportOutOfMemory(twoFolderModeInputs);
}

}  // namespace engine
