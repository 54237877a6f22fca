// Tests: errors fed into folder listings on Windows, as the system would give them. The real
// program never sets it.
#pragma once

#include <cstdint>

#include "runtime/text/text.h"

namespace runtime {

// Asked before a folder (its prefix, as the finder names it) is opened (call 0, in place of
// FindFirstFileExW) and before each FindNextFileW (call 1, 2 ...): a Win32 error code makes
// that call fail with it, 0 lets it run. May be called on any thread.
using ListingFault = std::uint32_t (*)(const Text& folder, int call);
void setListingFault(ListingFault fault);

}  // namespace runtime
