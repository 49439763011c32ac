/*
 * Writes files through plain descriptors, either in place or by way of a temporary file that takes
 * the target's name at the end. CFile opens the target itself, can lock it, and changes it as the
 * writes arrive. CSaveFile collects the writes in a hidden file beside the target, then a commit
 * flushes that file and renames it, so an abandoned save leaves the target as it was. Both share
 * one write loop, which a test can give an artificial disk limit, and both turn the system's error
 * number into a CFileException.
 */
#include "platform/files/cfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <string>

#include "platform/kernel/message_box.h"

namespace {

const char* CauseText(int cause) {
  switch (cause) {
    case CFileException::none:
      return "エラーはありません。";
    case CFileException::fileNotFound:
      return "ファイルが見つかりません。";
    case CFileException::badPath:
      return "フォルダが見つからないか、パスが正しくありません。";
    case CFileException::tooManyOpenFiles:
      return "開いているファイルが多すぎます。";
    case CFileException::accessDenied:
      return "アクセスが拒否されました。書き込む権限がありません。";
    case CFileException::sharingViolation:
      return "ほかのプログラムがファイルを使用しています。";
    case CFileException::hardIO:
      return "入出力エラーが発生しました。";
    case CFileException::diskFull:
      return "ディスクの空き容量が足りません。";
    default:
      return "不明なエラーが発生しました。";
  }
}

// Bytes the disk still holds for tests (ScopedDiskSpace); negative: no limit.
std::atomic<std::int64_t> g_diskSpace{-1};

// Writes all `count` bytes to `fd`; 0, or the system's error number.
int WriteAll(int fd, const void* buffer, size_t count) {
  const char* data = static_cast<const char*>(buffer);
  size_t left = count;
  while (left > 0) {
    size_t chunk = left;
    std::int64_t space = g_diskSpace.load();
    if (space >= 0) {
      // With a limit of 10 and 25 bytes to write, the first pass writes 10 and brings the limit to
      // 0; the second ends here with ENOSPC, and the 10 bytes stay in the file.
      if (space == 0) return ENOSPC;
      chunk = std::min<size_t>(chunk, static_cast<size_t>(space));
    }
    const ssize_t n = write(fd, data, chunk);
    if (n < 0) {
      // A signal before anything was written is no failure; the same chunk is tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // Counts what the system took, which may be less than the chunk asked for.
    if (space >= 0) g_diskSpace.fetch_sub(n);
    data += n;
    left -= static_cast<size_t>(n);
  }
  return 0;
}

CFileIdentity IdentityOf(const struct stat& st) {
  CFileIdentity id;
  id.device = st.st_dev;
  id.inode = st.st_ino;
  id.size = st.st_size;
  // Seconds and nanoseconds become one number: 2 s and 5 ns give 2000000005.
  id.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  return id;
}

// The folder part of `path`, with its trailing '/'; "" for a bare name.
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  // "a/b.txt" gives "a/" and "/b.txt" gives "/", so a file name can be appended directly.
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// Flushes `folder` itself, so that a name just given in it lasts on the
// disk; a folder that cannot be flushed is left to the system.
void FlushFolder(const std::string& folder) {
  const int fd = open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

}  // namespace

CFileException::CFileException(int cause, LONG osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

int CFileException::OsErrorToException(LONG osError, bool creating) {
  switch (osError) {
    case 0:
      return none;
    case ENOENT:
      // An open that may create the file does not fail because the file is missing, so ENOENT then
      // points to the folder.
      return creating ? badPath : fileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
      return badPath;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ETXTBSY:
      return accessDenied;
    case EMFILE:
    case ENFILE:
      return tooManyOpenFiles;
    // What flock reports under LOCK_NB when another holder has the lock.
    case EWOULDBLOCK:
      return sharingViolation;
    case EIO:
      return hardIO;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
      return diskFull;
    default:
      return genericException;
  }
}

CString CFileException::GetErrorMessage() const {
  CString text;
  text.Format("ファイル %s に書き込めませんでした。\n%s", m_strFileName.c_str(),
              CauseText(m_cause));
  return text;
}

int CFileException::ReportError(UINT type) const { return AfxMessageBox(GetErrorMessage(), type); }

CFile::CFile(LPCTSTR fileName, UINT openFlags) {
  CFileException error;
  // The destructor does not run when a constructor throws, so Open has to close its descriptor
  // itself on each failure.
  if (!Open(fileName, openFlags, &error)) throw error;
}

// Abort and not Close, since Close can throw. A caller that wants to learn of a failing close
// calls Close first.
CFile::~CFile() { Abort(); }

BOOL CFile::Open(LPCTSTR fileName, UINT openFlags, CFileException* error) {
  const auto fail = [&](int osError, bool creating) {
    if (error) {
      error->m_cause = CFileException::OsErrorToException(osError, creating);
      error->m_lOsError = osError;
      error->m_strFileName = fileName;
    }
    return FALSE;
  };
  // The file held before is given up first, even if the new open then fails.
  Abort();
  // Only writing is offered; flags without modeWrite end as EINVAL, which maps to
  // genericException.
  if (fileName == nullptr || (openFlags & modeWrite) == 0) return fail(EINVAL, false);
  const bool creating = (openFlags & modeCreate) != 0;
  // Emptying a created file waits until the lock is held, so that a file
  // in use by another holder is left as it is.
  const int fd = open(fileName, O_WRONLY | O_CLOEXEC | (creating ? O_CREAT : 0), 0666);
  if (fd < 0) return fail(errno, creating);
  if ((openFlags & shareExclusive) != 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    // Saved before close, which may change errno.
    const int osError = errno;
    close(fd);
    return fail(osError, creating);
  }
  if (creating && ftruncate(fd, 0) != 0) {
    const int osError = errno;
    close(fd);
    return fail(osError, creating);
  }
  // Set only after the lock and the emptying have succeeded, so a failed Open leaves the object
  // closed.
  m_fd = fd;
  m_strFileName = fileName;
  return TRUE;
}

void CFile::ThrowOsError(int osError) const {
  throw CFileException(CFileException::OsErrorToException(osError), osError, m_strFileName);
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) ThrowOsError(EBADF);
  // A failure does not undo the bytes already written.
  if (const int osError = WriteAll(m_fd, buffer, count)) ThrowOsError(osError);
}

void CFile::SetLength(ULONGLONG newLength) {
  if (m_fd < 0) ThrowOsError(EBADF);
  // The write position does not move: after a cut from 100 bytes to 40, a Write at position 100
  // leaves a gap that reads as zeros.
  if (ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowOsError(errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  // Cleared before the close, so that after a throw the destructor does not close the same number
  // again, which another open may have received by then.
  m_fd = -1;
  if (close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
}

BOOL GetFileIdentity(LPCTSTR fileName, CFileIdentity* identity) {
  struct stat st {};
  // lstat describes a symbolic link itself, not the file it leads to.
  if (fileName == nullptr || lstat(fileName, &st) != 0) return FALSE;
  if (identity) *identity = IdentityOf(st);
  return TRUE;
}

CSaveFile::CSaveFile(LPCTSTR fileName) : m_strFileName(fileName) {
  const std::string name = m_strFileName.str();
  const std::string folder = FolderOf(name);
  // A hidden name of its own beside the file: the program's id, a count
  // and the time tell it from every other, an exclusive creation makes
  // sure.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0;; ++attempt) {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    char suffix[64];
    std::snprintf(suffix, sizeof suffix, ".%d.%u.%ld.tmp", static_cast<int>(getpid()),
                  serial.fetch_add(1), static_cast<long>(now.tv_nsec));
    // For "dir/a.txt", process 42, count 0 and 7 ns this gives "dir/.a.txt.42.0.7.tmp". Sharing
    // the target's folder keeps the later rename within one file system.
    const std::string temp = folder + "." + name.substr(folder.size()) + suffix;
    const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd >= 0) {
      m_fd = fd;
      m_strTempName = temp;
      return;
    }
    // Only a name already taken is worth another try; any other error is thrown at once.
    if (errno != EEXIST || attempt >= 100) {
      const int osError = errno;
      throw CFileException(CFileException::OsErrorToException(osError, true), osError, fileName);
    }
  }
}

CSaveFile::~CSaveFile() {
  if (m_fd >= 0) close(m_fd);
  // The name is still set only if no commit succeeded; the unfinished file is then removed.
  if (!m_strTempName.IsEmpty()) unlink(m_strTempName);
}

void CSaveFile::ThrowOsError(int osError, LPCTSTR fileName) const {
  throw CFileException(CFileException::OsErrorToException(osError, true), osError, fileName);
}

void CSaveFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) ThrowOsError(EBADF, m_strFileName);
  if (const int osError = WriteAll(m_fd, buffer, count)) ThrowOsError(osError, m_strFileName);
}

void CSaveFile::Flush(LPCTSTR fileName) {
  if (m_strTempName.IsEmpty()) ThrowOsError(EBADF, fileName);  // committed already
  if (m_fd < 0) return;                                        // flushed already
  struct stat st {};
  // The data must be on the disk before the rename, or a crash could leave the final name on
  // incomplete contents. fstat needs the descriptor still open.
  if (fsync(m_fd) != 0 || fstat(m_fd, &st) != 0) ThrowOsError(errno, fileName);
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0 && errno != EINTR) ThrowOsError(errno, fileName);
  // A rename or a link keeps the inode, the size and the modification time.
  m_identity = IdentityOf(st);
}

BOOL CSaveFile::CommitNew(LPCTSTR fileName) {
  Flush(fileName);
  const char* temp = m_strTempName.c_str();
  if (renameat2(AT_FDCWD, temp, AT_FDCWD, fileName, RENAME_NOREPLACE) != 0) {
    // The temporary file and its name are kept, so the caller can commit again under another name
    // or replace the file.
    if (errno == EEXIST) return FALSE;
    // EINVAL and ENOSYS mean that the file system or the kernel lacks this rename; other errors
    // are real failures.
    if (errno != EINVAL && errno != ENOSYS) ThrowOsError(errno, fileName);
    // A file system without the exclusive rename: a hard link is made only
    // where no name is.
    if (link(temp, fileName) != 0) {
      if (errno == EEXIST) return FALSE;
      ThrowOsError(errno, fileName);
    }
    // The link gave the file a second name; the temporary one goes.
    unlink(temp);
  }
  // Marks the save as committed: the destructor has nothing to remove, and a further commit fails
  // with EBADF.
  m_strTempName.Empty();
  FlushFolder(FolderOf(m_strFileName.str()));
  return TRUE;
}

void CSaveFile::CommitReplace(LPCTSTR fileName) {
  Flush(fileName);
  // The lock is held across the rename, so that no holder takes the file
  // in between.
  const int holder = open(fileName, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  // Conflicts with the lock CFile::Open takes under shareExclusive, and fails at once instead of
  // waiting. If no file is there, there is no holder to ask and the rename simply creates the
  // name.
  if (holder >= 0 && flock(holder, LOCK_EX | LOCK_NB) != 0) {
    const int osError = errno;
    close(holder);
    ThrowOsError(osError, fileName);
  }
  const int renamed = rename(m_strTempName, fileName);
  // Taken before the close below can change errno.
  const int osError = errno;
  if (holder >= 0) close(holder);
  if (renamed != 0) ThrowOsError(osError, fileName);
  m_strTempName.Empty();
  FlushFolder(FolderOf(m_strFileName.str()));
}

// The limit is one for the whole process and applies to CFile and CSaveFile alike. Scopes do not
// nest: the end of an inner one lifts the outer limit too.
ScopedDiskSpace::ScopedDiskSpace(std::int64_t bytes) { g_diskSpace.store(bytes); }
ScopedDiskSpace::~ScopedDiskSpace() { g_diskSpace.store(-1); }
