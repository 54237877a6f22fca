/*
 * Converts the time item's key once, then shares that text.
 */
#include "engine/snapshot_format.h"

namespace engine {

const runtime::Text& timeKey() {
    static const runtime::Text key = runtime::fromUtf8("修改时间");
    return key;
}

}  // namespace engine
