/*
 * Drive roots are told from other roots by length and final separator alone, and both the prefix
 * and the entry form rest on that test.
 */
#include "runtime/text/path_rules.h"

namespace runtime {

const PathRules kWindowsRules{'\\', true};
const PathRules kPosixRules{'/', false};

bool PathRules::isDriveRoot(std::string_view root) const {
    if (windows) return root.size() == 3 && root[2] == separator;
    return root.size() == 1 && root[0] == separator;
}

Text PathRules::rootPrefix(std::string_view root) const {
    Text prefix(root);
    if (!isDriveRoot(root)) prefix += separator;
    return prefix;
}

Text PathRules::rootEntry(std::string_view root) const {
    // A drive root has at least one byte, so the subtraction cannot wrap.
    if (isDriveRoot(root)) return leftPart(root, root.size() - 1);
    return Text(root);
}

const PathRules& nativeRules() {
#ifdef _WIN32
    return kWindowsRules;
#else
    return kPosixRules;
#endif
}

}  // namespace runtime
