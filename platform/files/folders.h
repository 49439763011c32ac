// Folders: whether this process can make a file in one, and making one with
// its parents.
//
// THREAD SAFETY: any thread.
#pragma once

#include <string>

// True when a new file can be created in `folder` now: a file of a name of
// its own is made there and removed again at once.
bool CanCreateFileIn(const std::string& folder);

// Makes `folder` and every missing parent (mode 0777 less the umask).
// True when the folder exists afterwards.
bool MakeFolders(const std::string& folder);
