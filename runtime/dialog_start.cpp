/*
 * Works out where a dialog opens by cutting the given path back, part by part, until the caller's
 * folder test accepts it, and falls back on the folder passed as last. The extension rule works on
 * text alone. The remembered folder is the state shared between calls, kept under a mutex; the
 * start functions do not read it themselves.
 */
#include "runtime/dialog_start.h"

#include <mutex>

namespace runtime {
namespace {

// Length of the root a path starts with ("/", 'C:\', '\\server\share'); 0 for a path that
// is not absolute, which names no folder of its own.
std::size_t rootLength(const PathRules& rules, const Text& path) {
    const char sep = rules.separator;
    if (!rules.windows) return !path.empty() && path[0] == sep ? 1 : 0;
    if (path.size() >= 3 && path[1] == ':' && path[2] == sep) return 3;
    if (path.size() < 3 || path[0] != sep || path[1] != sep) return 0;
    // The share belongs to the root: '\\srv\share\dir' gives 11, the length up to the separator
    // after the share, and a server alone gives 0.
    const std::size_t server = path.find(sep, 2);
    if (server == Text::npos || server == 2 || server + 1 == path.size()) return 0;
    const std::size_t share = path.find(sep, server + 1);
    return share == Text::npos ? path.size() : share;
}

// The path itself when it is a folder, else the nearest folder above it; "" when none is.
Text nearestFolder(const PathRules& rules, const Text& path, FolderTest isFolder) {
    const std::size_t root = rootLength(rules, path);
    if (root == 0) return Text();
    Text p = path;
    for (;;) {
        while (p.size() > root && p.back() == rules.separator)
            p.pop_back();
        if (isFolder(p)) return p;
        if (p.size() <= root) return Text();
        const std::size_t cut = p.rfind(rules.separator);
        // The root keeps its separator: '/a' is cut at 0, below the root length 1, and becomes '/'
        // instead of an empty text. Each round shortens p, so the loop ends at the root at the
        // latest.
        p.resize(cut < root ? root : cut);
    }
}

Text lastPart(const PathRules& rules, const Text& path) {
    const std::size_t sep = path.rfind(rules.separator);
    return sep == Text::npos ? path : path.substr(sep + 1);
}

std::mutex gChosenMutex;
Text gChosenFolder;

}  // namespace

DialogStart folderBrowserStart(const PathRules& rules, const Text& field, const Text& last,
                               FolderTest isFolder) {
    Text folder = nearestFolder(rules, field, isFolder);
    if (folder.empty()) return {last, Text()};
    return {std::move(folder), Text()};
}

DialogStart fileDialogStart(const PathRules& rules, const Text& path, const Text& last,
                            FolderTest isFolder) {
    if (path.empty()) return {last, Text()};
    Text folder = nearestFolder(rules, path, isFolder);
    if (folder.empty()) return {last, lastPart(rules, path)};
    Text trimmed = path;
    while (trimmed.size() > folder.size() && trimmed.back() == rules.separator)
        trimmed.pop_back();
    if (trimmed == folder) return {std::move(folder), Text()};
    // Missing folders in between are dropped: when '/a' exists but '/a/gone' does not,
    // '/a/gone/x.txt' opens '/a' and offers 'x.txt'.
    return {std::move(folder), lastPart(rules, path)};
}

Text appendedExtension(const Text& filter, const Text& defaultExtension) {
    const std::size_t bar = filter.find('|');
    std::string_view pattern(filter);
    if (bar != Text::npos) pattern.remove_prefix(bar + 1);
    // Only the first pattern counts: '文本|*.txt;*.log' is cut to '*.txt', which gives 'txt'.
    pattern = pattern.substr(0, pattern.find_first_of("|;"));
    const std::size_t dot = pattern.rfind('.');
    std::string_view ext =
        dot == std::string_view::npos ? std::string_view() : pattern.substr(dot + 1);
    // A pattern such as '*.*' names no extension, so the default steps in, without its leading
    // dot.
    if (ext.empty() || ext.find_first_of("*?") != std::string_view::npos) {
        ext = defaultExtension;
        if (!ext.empty() && ext[0] == '.') ext.remove_prefix(1);
    }
    return Text(ext);
}

Text withDefaultExtension(const PathRules& rules, const Text& path, const Text& filter,
                          const Text& defaultExtension) {
    const Text name = lastPart(rules, path);
    // A dot anywhere in the name counts, even at its end, but dots in folder names do not. A path
    // ending in a separator has no name to extend.
    if (name.empty() || name.find('.') != Text::npos) return path;
    const Text ext = appendedExtension(filter, defaultExtension);
    return ext.empty() ? path : path + '.' + ext;
}

Text lastChosenFolder() {
    std::lock_guard lock(gChosenMutex);
    return gChosenFolder;
}

void noteChosenFolder(const Text& folder) {
    if (folder.empty()) return;
    std::lock_guard lock(gChosenMutex);
    gChosenFolder = folder;
}

void noteChosenFile(const PathRules& rules, const Text& path) {
    const std::size_t root = rootLength(rules, path);
    const std::size_t sep = path.rfind(rules.separator);
    if (root == 0 || sep == Text::npos) return;
    // A file right under the root keeps the root's separator: '/x.txt' gives '/', while '/a/x.txt'
    // gives '/a'.
    noteChosenFolder(sep < root ? path.substr(0, root) : path.substr(0, sep));
}

void forgetChosenFolder() {
    std::lock_guard lock(gChosenMutex);
    gChosenFolder.clear();
}

}  // namespace runtime
