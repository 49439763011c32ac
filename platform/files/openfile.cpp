#include "platform/files/openfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

HFILE OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style) {
  if (info == nullptr || fileName == nullptr) return HFILE_ERROR;
  *info = OFSTRUCT{};
  if (style != OF_EXIST) {
    info->nErrCode = EINVAL;
    return HFILE_ERROR;
  }
  // O_NONBLOCK so that a named pipe does not hold the caller.
  const int fd = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    info->nErrCode = static_cast<WORD>(errno);
    return HFILE_ERROR;
  }
  struct stat st {};
  const bool directory = fstat(fd, &st) == 0 && S_ISDIR(st.st_mode);
  close(fd);
  if (directory) {
    info->nErrCode = EISDIR;
    return HFILE_ERROR;
  }
  std::strncpy(info->szPathName, fileName, sizeof info->szPathName - 1);
  // The file is closed again, as OF_EXIST asks; the value only says that
  // the test succeeded.
  return 1;
}
