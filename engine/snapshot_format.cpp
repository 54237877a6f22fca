/*
 * Converts two snapshot item keys from UTF-8 on first use.
 */
#include "engine/snapshot_format.h"

namespace engine {

const runtime::Text& timeKey() {
    // Initialized once, even when threads race here.
    static const runtime::Text key = runtime::fromUtf8("修改时间");
    return key;
}

const runtime::Text& unreadKey() {
    static const runtime::Text key = runtime::fromUtf8("无法读取");
    return key;
}

}  // namespace engine
