// Inside the runtime: the copy that holds a snapshot folder comes to the front when another
// copy started on the same folder asks it to.
#pragma once

namespace runtime {

// Called by claimFolder once the folder (open as folderFd) is ours: from now on a request of
// this user's copies started on it raises the main window, on the UI thread.
void listenForOtherCopies(int folderFd);

}  // namespace runtime
