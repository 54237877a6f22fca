// Tests: errors and entries fed into folder listings, as the kernel would give them. The real
// program never sets it.
#pragma once

#include <string>

namespace runtime {

// Asked before a folder (a UTF-8 path, as opened) is opened (read 0) and before each read of
// its entries (read 1, 2 ...), and before an entry of it is looked at on its own (`folder` then
// the folder's path and the entry's name, read kEntryStat): an errno value makes that call
// fail with it, 0 lets it run. May be called on any thread.
using ListingFault = int (*)(const std::string& folder, int read);
inline constexpr int kEntryStat = -1;
void setListingFault(ListingFault fault);

// While on, every entry read comes with an unknown kind (DT_UNKNOWN), as some network and FUSE
// file systems give them all: the listing must look at each one itself.
void setListingKindsUnknown(bool on);

}  // namespace runtime
