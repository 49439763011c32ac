#include "platform/files/cfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace

CFileException::CFileException(int cause, LONG osError, const char* fileName)
    : m_cause(cause), m_lOsError(osError), m_strFileName(fileName) {}

int CFileException::OsErrorToException(LONG osError, bool creating) {
  switch (osError) {
    case 0:
      return none;
    case ENOENT:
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
  if (!Open(fileName, openFlags, &error)) throw error;
}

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
  Abort();
  if (fileName == nullptr || (openFlags & modeWrite) == 0) return fail(EINVAL, false);
  const bool creating = (openFlags & modeCreate) != 0;
  // Emptying a created file waits until the lock is held, so that a file
  // in use by another holder is left as it is.
  const int fd = open(fileName, O_WRONLY | O_CLOEXEC | (creating ? O_CREAT : 0), 0666);
  if (fd < 0) return fail(errno, creating);
  if ((openFlags & shareExclusive) != 0 && flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int osError = errno;
    close(fd);
    return fail(osError, creating);
  }
  if (creating && ftruncate(fd, 0) != 0) {
    const int osError = errno;
    close(fd);
    return fail(osError, creating);
  }
  m_fd = fd;
  m_strFileName = fileName;
  return TRUE;
}

void CFile::ThrowOsError(int osError) const {
  throw CFileException(CFileException::OsErrorToException(osError), osError, m_strFileName);
}

void CFile::Write(const void* buffer, UINT count) {
  if (m_fd < 0) ThrowOsError(EBADF);
  const char* data = static_cast<const char*>(buffer);
  size_t left = count;
  while (left > 0) {
    const ssize_t n = write(m_fd, data, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ThrowOsError(errno);
    }
    data += n;
    left -= static_cast<size_t>(n);
  }
}

void CFile::SetLength(ULONGLONG newLength) {
  if (m_fd < 0) ThrowOsError(EBADF);
  if (ftruncate(m_fd, static_cast<off_t>(newLength)) != 0) ThrowOsError(errno);
}

void CFile::Close() {
  if (m_fd < 0) return;
  const int fd = m_fd;
  m_fd = -1;
  if (close(fd) != 0 && errno != EINTR) ThrowOsError(errno);
}

void CFile::Abort() {
  if (m_fd < 0) return;
  close(m_fd);
  m_fd = -1;
}
