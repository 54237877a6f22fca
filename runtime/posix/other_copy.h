// Inside the runtime: one copy of the program per snapshot folder and user, and the copy that
// holds a folder comes to the front when another copy started on it asks.
#pragma once

#include <sys/stat.h>

namespace runtime {

enum class ClaimOutcome {
    Claimed,        // this copy holds the folder; a request of this user's copies raises it
    HeldByOwnCopy,  // another copy of this user's holds it
    Unguarded,      // no lock could be had (said on standard error): this copy runs without one
};

// Takes the folder's one-copy lock for the process's life, known by the folder's identity.
// Only this user's copies count: a name another user holds is passed over.
ClaimOutcome claimOwnName(const struct stat& folder);

}  // namespace runtime
