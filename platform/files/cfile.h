// CFile and CFileException: the framework's file, as far as the program
// uses it: creating or opening a file for writing, writing, setting its
// length, closing. CSaveFile writes a file whole or not at all.
//
// shareExclusive takes an exclusive advisory lock (flock) on the file for
// as long as it is open; opening fails with sharingViolation while another
// holder has the file locked. Linux has no mandatory share modes, so only
// programs that lock the file themselves are kept out.
//
// THREAD SAFETY: a CFile is used from one thread at a time.
#pragma once

#include <cstdint>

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

// What tells one written file from another, as far as a path can show it:
// the file's device and inode, its size and its modification time. A file
// that was replaced, or removed and created again, has another identity
// even where the system reuses the inode number.
struct CFileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t size = -1;
  std::int64_t modifiedNs = 0;
  bool operator==(const CFileIdentity&) const = default;
};

// The identity of the file at `fileName`; FALSE when nothing is there or it
// cannot be looked at. Symbolic links are not followed.
BOOL GetFileIdentity(LPCTSTR fileName, CFileIdentity* identity);

// A file that appears under its name only once it is whole: the bytes go
// to a hidden temporary file in the folder of the name given at the
// construction; a commit flushes them to the disk and then gives the file
// its name. Until then nothing but the temporary file exists, and a save
// file destroyed without a commit removes it: a failed write leaves no
// file behind under any name.
//
// Every CFileException names the file the caller asked for, never the
// temporary one.
class CSaveFile {
 public:
  // Creates the temporary file beside `fileName`; throws CFileException
  // (naming `fileName`) when the folder does not allow it.
  explicit CSaveFile(LPCTSTR fileName);
  // Removes the temporary file unless a commit gave it its name.
  ~CSaveFile();
  CSaveFile(const CSaveFile&) = delete;
  CSaveFile& operator=(const CSaveFile&) = delete;

  // Writes all `count` bytes; throws CFileException (e.g. diskFull).
  void Write(const void* buffer, UINT count);
  // Gives the whole file the name `fileName`, which must be in the same
  // folder, only if no file has that name: returns FALSE when the name is
  // taken, and the temporary file waits for another name. Throws
  // CFileException naming `fileName` when the bytes cannot be flushed or
  // the name cannot be given.
  BOOL CommitNew(LPCTSTR fileName);
  // Gives the whole file the name `fileName`, replacing the file that is
  // there in one step; throws CFileException naming `fileName`, with
  // sharingViolation while another holder has that file locked (as
  // shareExclusive would), which is then left as it is.
  void CommitReplace(LPCTSTR fileName);
  // The identity of the committed file (CFileIdentity{} before a commit).
  CFileIdentity GetIdentity() const { return m_identity; }

 private:
  // Flushes the bytes to the disk once and closes the temporary file.
  void Flush(LPCTSTR fileName);
  [[noreturn]] void ThrowOsError(int osError, LPCTSTR fileName) const;

  int m_fd = -1;
  CString m_strFileName;  // the name asked for at the construction
  CString m_strTempName;  // empty once committed
  CFileIdentity m_identity;
};

// For tests: the disk holds only `bytes` more bytes written through CFile
// and CSaveFile while this lives; writing more fails as a full disk does
// (ENOSPC), after what still fits was written. One at a time.
class ScopedDiskSpace {
 public:
  explicit ScopedDiskSpace(std::int64_t bytes);
  ~ScopedDiskSpace();
  ScopedDiskSpace(const ScopedDiskSpace&) = delete;
  ScopedDiskSpace& operator=(const ScopedDiskSpace&) = delete;
};
