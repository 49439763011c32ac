// File names: the program's own executable, and splitting and joining a
// path in the run-time library's way.
//
// Linux has no drive letters, so the drive part of a path is always empty;
// the directory separator is '/'. The buffers the caller passes hold at
// least the _MAX_ sizes below; longer parts are cut to fit.
//
// The executable's path comes from the installed process information: the
// running program's own (the default), or FixedProcessInfo
// (platform/testing/process_info_fixed.h) in tests.
//
// THREAD SAFETY: every function may be called from any thread; install a
// process information backend before the threads that read it start.
#pragma once

#include <string>

#include "platform/kernel/installed.h"
#include "platform/kernel/win_types.h"

inline constexpr size_t _MAX_PATH = 4096;
inline constexpr size_t _MAX_DRIVE = 3;
inline constexpr size_t _MAX_DIR = 4096;
inline constexpr size_t _MAX_FNAME = 256;
inline constexpr size_t _MAX_EXT = 256;

class ProcessInfo {
 public:
  virtual ~ProcessInfo() = default;
  // The full path of the running program's executable, or "" if unknown.
  virtual std::string ExecutablePath() = 0;
};

// The installed process information (platform/kernel/installed.h); by
// default the running program's own.
template <>
ProcessInfo& InstalledDefault<ProcessInfo>();
inline ProcessInfo& CurrentProcessInfo() { return Installed<ProcessInfo>::Current(); }

// Full path of the module's file; only the program itself (`module` null)
// is known. Copies at most size - 1 bytes and a terminating zero; returns
// the number of bytes copied without the zero, 0 on failure, and `size`
// when the path was cut.
DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size);

// Splits `path` into drive, directory (with its trailing '/'), file name
// and extension (with its '.'). Any output may be null.
void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext);
// Joins the parts into `path`: a '/' is put after a directory that lacks
// one and a '.' before an extension that lacks one. Null parts are empty.
void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext);
