// OpenFile, as far as the program uses it: OF_EXIST, the test whether a
// file exists and can be opened.
//
// THREAD SAFETY: may be called from any thread.
#pragma once

#include "platform/files/path.h"
#include "platform/kernel/win_types.h"

using HFILE = int;
inline constexpr HFILE HFILE_ERROR = -1;
inline constexpr UINT OF_EXIST = 0x00004000;

struct OFSTRUCT {
  BYTE cBytes = sizeof(OFSTRUCT) > 255 ? 255 : sizeof(OFSTRUCT);
  BYTE fFixedDisk = 0;
  WORD nErrCode = 0;  // the system's error number when the call fails
  char szPathName[_MAX_PATH] = {};
};

// With OF_EXIST: opens the file for reading and closes it again. Returns a
// value other than HFILE_ERROR when that worked, and fills `info` with the
// path; HFILE_ERROR with the error number in `info->nErrCode` otherwise
// (no such file, a directory, no permission). Other styles are not
// supported and give HFILE_ERROR.
HFILE OpenFile(LPCSTR fileName, OFSTRUCT* info, UINT style);
