/*
 * Probes a folder by really creating a file in it, and builds a folder path from the top down.
 */
#include "platform/files/folders.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

bool CanCreateFileIn(const std::string& folder) {
  if (folder.empty()) return false;
  std::string pattern = folder;
  if (pattern.back() != '/') pattern += '/';
  pattern += ".orvenda-write-XXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return false;
  close(fd);
  unlink(name.data());
  return true;
}

bool MakeFolders(const std::string& folder) {
  if (folder.empty()) return false;
  // Each pass makes one prefix: "/a/b" gives "/a", then "/a/b". Starting at 1 avoids an empty
  // prefix for a leading '/'.
  for (std::size_t at = 1; at <= folder.size(); ++at) {
    if (at < folder.size() && folder[at] != '/') continue;
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) return false;
  }
  // EEXIST is also reported for a plain file, so the final check requires a directory.
  struct stat info {};
  return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
