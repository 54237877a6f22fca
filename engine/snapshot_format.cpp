#include "engine/snapshot_format.h"

const runtime::Text& timeKey() {
    static const runtime::Text key = runtime::fromUtf8("修改时间");
    return key;
}
