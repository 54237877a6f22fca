#include "runtime/finder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string_view>

#include "runtime/native_fs.h"

namespace runtime {

Text Finder::first(const Text& pattern, int attribute) {
    items_.clear();
    pos_ = 0;
    std::string_view dir(pattern);
    if (dir.size() >= 3 && dir.substr(dir.size() - 3) == "*.*") dir.remove_suffix(3);
    std::string native = toUtf8(dir);
    if (native.empty()) native = ".";

    int fd = openUtf8(native, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return Text();
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return Text();
    }
    while (dirent* e = ::readdir(d)) {
        bool folder;
        if (e->d_type == DT_UNKNOWN) {
            struct stat st;
            if (::fstatat(fd, e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
            folder = S_ISDIR(st.st_mode);
        } else {
            folder = e->d_type == DT_DIR;
        }
        items_.push_back({fromUtf8(e->d_name), folder});
    }
    ::closedir(d);
    std::sort(items_.begin(), items_.end(),
              [](const Item& a, const Item& b) { return a.name < b.name; });
    return advance(attribute);
}

Text Finder::next(int attribute) {
    return advance(attribute);
}

Text Finder::advance(int attribute) {
    const bool wantFolders = attribute == kFolderAttribute;
    while (pos_ < items_.size()) {
        Item& it = items_[pos_++];
        if (it.folder == wantFolders) return it.name;
    }
    return Text();
}

void Finder::close() {
    items_.clear();
    items_.shrink_to_fit();
    pos_ = 0;
}

}  // namespace runtime
