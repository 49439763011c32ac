/*
 * Reads files and folders below a chosen root and picks values out of their text. Paths keep the
 * system's naming; Real adds the root just before a system call, so evidence shows the path
 * without it. Read gives back a SystemFile whose status separates absent from unreadable, and
 * Line, Field and Evidence work on that copy without touching the disk again.
 */
#include "analysis/system/system_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace {

constexpr std::size_t kMaxRead = 64 * 1024;

}  // namespace

std::string Trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

std::vector<std::string> Words(const std::string& text) {
  std::istringstream in(text);
  std::vector<std::string> words;
  for (std::string w; in >> w;) words.push_back(w);
  return words;
}

// from_chars takes no leading plus sign, so one is stepped over. Text after the number is ignored:
// "+12 ms" gives 12. When nothing parses or the number is out of range, *value keeps what it held.
bool ParseNumber(const std::string& text, double* value) {
  const std::string t = Trimmed(text);
  const char* first = t.c_str() + (t.rfind('+', 0) == 0 ? 1 : 0);
  return std::from_chars(first, t.c_str() + t.size(), *value).ec == std::errc();
}

bool ParseNumber(const std::string& text, long long* value) {
  const std::string t = Trimmed(text);
  const char* first = t.c_str() + (t.rfind('+', 0) == 0 ? 1 : 0);
  return std::from_chars(first, t.c_str() + t.size(), *value).ec == std::errc();
}

std::string SystemFile::Line() const { return Trimmed(text.substr(0, text.find('\n'))); }

std::string SystemFile::Field(const std::string& key) const {
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string line = text.substr(at, end - at);
    if (line.rfind(key, 0) == 0) {
      std::string rest = line.substr(key.size());
      const auto value = rest.find_first_not_of(" \t");
      // Blanks may precede the separator: for "owner_pid   : 1234" value is 3 and the result is
      // "1234".
      if (value != std::string::npos && (rest[value] == ':' || rest[value] == '=')) {
        return Trimmed(rest.substr(value + 1));
      }
      // At position 0 the key was only the beginning of a longer name, as "cpu" is of "cpus: 4",
      // and the search goes on. A line holding just the key has value == npos and returns an empty
      // string.
      if (value != 0) return Trimmed(rest);  // "key<blank>value"
    }
    at = end + 1;
  }
  return {};
}

std::string SystemFile::Evidence() const {
  switch (status) {
    case Status::kFound:
      return path + ": " + Line();
    case Status::kMissing:
      return path + ": なし";
    case Status::kUnreadable:
      return path + ": 読めません (" + error + ")";
  }
  return path;
}

// Trailing slashes go because paths bring their own: "/" becomes "", and "/tmp/t/" with
// "/proc/stat" reads "/tmp/t/proc/stat".
SystemFiles::SystemFiles(std::string root, std::string home)
    : m_root(std::move(root)), m_home(std::move(home)) {
  while (!m_root.empty() && m_root.back() == '/') m_root.pop_back();
}

SystemFiles SystemFiles::Machine() {
  const char* home = std::getenv("HOME");
  return SystemFiles("/", home ? home : "");
}

std::string SystemFiles::Real(const std::string& path) const { return m_root + path; }

SystemFile SystemFiles::Read(const std::string& path) const {
  SystemFile file;
  file.path = path;
  // O_NONBLOCK keeps the open from waiting on a FIFO that has no writer.
  const int fd = open(Real(path).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    if (errno == ENOENT || errno == ENOTDIR) return file;
    file.status = SystemFile::Status::kUnreadable;
    file.error = std::strerror(errno);
    return file;
  }
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      file.status = SystemFile::Status::kUnreadable;
      // Taken before close, which may change errno.
      file.error = std::strerror(errno);
      file.text.clear();
      close(fd);
      return file;
    }
    if (n == 0) break;
    file.text.append(buffer, static_cast<std::size_t>(n));
    // Short reads can carry the text past the limit, so it is cut to exactly 65536 bytes; a cut
    // file still counts as found.
    if (file.text.size() >= kMaxRead) {
      file.text.resize(kMaxRead);
      break;
    }
  }
  close(fd);
  file.status = SystemFile::Status::kFound;
  return file;
}

std::vector<std::string> SystemFiles::List(const std::string& folder) const {
  std::vector<std::string> names;
  DIR* dir = opendir(Real(folder).c_str());
  if (!dir) return names;
  while (const dirent* entry = readdir(dir)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  closedir(dir);
  // readdir promises no order. The sort is by characters, so "card10" comes before "card2".
  std::sort(names.begin(), names.end());
  return names;
}

bool SystemFiles::Exists(const std::string& path) const {
  struct stat st {};
  return stat(Real(path).c_str(), &st) == 0;
}
