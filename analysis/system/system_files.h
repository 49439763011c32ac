// The system's own files, read under a root: "/" on the machine, a folder
// of made-up /proc and /sys files in the tests. Paths are named as the
// system names them ("/proc/cmdline"); the root is put in front to read.
//
// THREAD SAFETY: const calls from any thread.
#pragma once

#include <string>
#include <vector>

struct SystemFile {
  enum class Status { kFound, kMissing, kUnreadable };
  Status status = Status::kMissing;
  std::string path;   // as the system names it
  std::string text;   // kFound: the content (at most 64 KiB)
  std::string error;  // kUnreadable: why (strerror)

  bool Found() const { return status == Status::kFound; }
  // The content's first line, without its line end and outer blanks.
  std::string Line() const;
  // The value of the line "key: value" (or "key\tvalue", "key = value"),
  // trimmed; empty when no line begins with the key.
  std::string Field(const std::string& key) const;
  // "path: first line", "path: なし" or "path: 読めません (why)": the
  // evidence this file gives.
  std::string Evidence() const;
};

class SystemFiles {
 public:
  // `home` is the user's home folder as the system names it (under the
  // root, as every path).
  SystemFiles(std::string root, std::string home);
  // The machine's own: "/", and the home folder from $HOME.
  static SystemFiles Machine();

  SystemFile Read(const std::string& path) const;
  // The names in a folder, sorted; none when it is missing or unreadable.
  std::vector<std::string> List(const std::string& folder) const;
  bool Exists(const std::string& path) const;
  const std::string& Home() const { return m_home; }

 private:
  std::string Real(const std::string& path) const;
  std::string m_root;
  std::string m_home;
};

// Text helpers for the checks.
std::string Trimmed(const std::string& text);
// The words of `text`, split at blanks.
std::vector<std::string> Words(const std::string& text);
// The number at the start of `text` (in the C locale's form, whatever the
// program's locale); false when there is none.
bool ParseNumber(const std::string& text, double* value);
bool ParseNumber(const std::string& text, long long* value);
