// CFile and CFileException: the framework's file, as far as the program
// uses it: creating or opening a file for writing, writing, setting its
// length, closing.
//
// shareExclusive takes an exclusive advisory lock (flock) on the file for
// as long as it is open; opening fails with sharingViolation while another
// holder has the file locked. Linux has no mandatory share modes, so only
// programs that lock the file themselves are kept out.
//
// THREAD SAFETY: a CFile is used from one thread at a time.
#pragma once

#include "platform/files/cstring.h"
#include "platform/kernel/exception.h"
#include "platform/kernel/win_types.h"

class CFileException : public CException {
 public:
  enum Cause {
    none,
    genericException,
    fileNotFound,
    badPath,
    tooManyOpenFiles,
    accessDenied,
    sharingViolation,
    hardIO,
    diskFull,
  };

  explicit CFileException(int cause = none, LONG osError = -1, const char* fileName = nullptr);

  // The cause for a system error number; genericException for one that has
  // no cause of its own. `creating` tells a missing folder (badPath) from a
  // missing file (fileNotFound).
  static int OsErrorToException(LONG osError, bool creating = false);

  // The text of the error box: the file and the cause.
  CString GetErrorMessage() const;
  // An error box (platform/kernel/message_box.h) with GetErrorMessage as text and
  // the program's name as caption; returns the box's answer.
  int ReportError(UINT type = MB_OK) const override;

  int m_cause;
  LONG m_lOsError;
  CString m_strFileName;
};

class CFile {
 public:
  enum OpenFlags : UINT {
    modeWrite = 0x0001,
    shareExclusive = 0x0010,
    modeCreate = 0x1000,  // create the file, or empty the one that is there
  };

  CFile() = default;
  // Opens as Open does; throws CFileException on failure.
  CFile(LPCTSTR fileName, UINT openFlags);
  // Closes a file still open, without reporting errors.
  virtual ~CFile();
  CFile(const CFile&) = delete;
  CFile& operator=(const CFile&) = delete;

  // modeWrite is required. Without modeCreate the file must exist. Returns
  // FALSE on failure and, if `error` is given, fills it.
  BOOL Open(LPCTSTR fileName, UINT openFlags, CFileException* error = nullptr);
  // Writes all `count` bytes; throws CFileException (e.g. diskFull).
  void Write(const void* buffer, UINT count);
  // Cuts or extends the file to `newLength` bytes; throws CFileException.
  void SetLength(ULONGLONG newLength);
  // Closes the file; throws CFileException if the system reports an error.
  void Close();
  // Closes the file, ignoring errors.
  void Abort();

  CString GetFilePath() const { return m_strFileName; }

 private:
  [[noreturn]] void ThrowOsError(int osError) const;
  int m_fd = -1;
  CString m_strFileName;
};
