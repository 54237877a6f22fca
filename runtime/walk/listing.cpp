#include "runtime/walk/listing.h"

namespace runtime {

void clearListing(Listing& l) {
    l.bytes.clear();
    l.ends.clear();
    l.folder.clear();
    l.times.clear();
    l.failed = false;
    l.unread = false;
    l.error = FolderError::None;
}

void failListing(Listing& out, FolderError reason) {
    clearListing(out);
    out.failed = true;
    out.error = reason;
}

void endListingOn(Listing& out, const ListingVerdict& v, bool root) {
    if (root || v.outcome == ListingOutcome::Failed) {
        failListing(out, v.reason);
    } else if (v.outcome == ListingOutcome::Unread) {
        clearListing(out);
        out.unread = true;
        out.error = v.reason;
    }
}

}  // namespace runtime
