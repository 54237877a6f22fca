// How many threads a pass may keep busy at once.
#pragma once

namespace runtime {

// The cores this process may run on (a container or an affinity mask may give it fewer than the
// machine has); the platform's part tells.
unsigned usableCores();

}  // namespace runtime
