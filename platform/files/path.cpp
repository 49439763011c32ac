/*
 * Finds the program's executable and splits and joins paths. GetModuleFileName asks the installed
 * ProcessInfo, which by default reads the /proc link. All text handed to callers goes through
 * CopyPart, which cuts it to the buffer and terminates it.
 */
#include "platform/files/path.h"

#include <unistd.h>

#include <cstring>
#include <string_view>
#include <vector>

namespace {

class OwnProcessInfo final : public ProcessInfo {
 public:
  std::string ExecutablePath() override {
    std::vector<char> buffer(256);
    for (;;) {
      const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
      if (n < 0) return "";
      // readlink cuts silently and adds no zero, so a completely filled buffer may hold a partial
      // path; it is doubled and read again.
      if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), n);
      buffer.resize(buffer.size() * 2);
    }
  }
};

OwnProcessInfo g_ownProcessInfo;

// Copies `part` into `out`, which holds `capacity` bytes, cut to fit and
// terminated.
void CopyPart(std::string_view part, char* out, size_t capacity) {
  if (!out || capacity == 0) return;
  const size_t n = part.size() < capacity - 1 ? part.size() : capacity - 1;
  std::memcpy(out, part.data(), n);
  out[n] = '\0';
}

}  // namespace

template <>
ProcessInfo& InstalledDefault<ProcessInfo>() {
  return g_ownProcessInfo;
}

DWORD GetModuleFileName(HMODULE module, LPSTR fileName, DWORD size) {
  if (module != nullptr || fileName == nullptr || size == 0) return 0;
  const std::string path = CurrentProcessInfo().ExecutablePath();
  if (path.empty()) {
    fileName[0] = '\0';
    return 0;
  }
  CopyPart(path, fileName, size);
  // With `size` 10, a 9-byte path returns 9; a 10-byte path is cut to 9 bytes and returns 10.
  return path.size() < size ? static_cast<DWORD>(path.size()) : size;
}

void _splitpath(const char* path, char* drive, char* dir, char* fname, char* ext) {
  const std::string_view whole = path ? path : "";
  const size_t slash = whole.rfind('/');
  const size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
  const std::string_view name = whole.substr(nameStart);
  // Searching only the name keeps a dot in a folder from counting. "/a.b/c.tar.gz" splits into
  // "/a.b/", "c.tar" and ".gz"; ".profile" becomes an empty name with extension ".profile".
  const size_t dot = name.rfind('.');
  const size_t extStart = dot == std::string_view::npos ? name.size() : dot;
  CopyPart("", drive, _MAX_DRIVE);
  CopyPart(whole.substr(0, nameStart), dir, _MAX_DIR);
  CopyPart(name.substr(0, extStart), fname, _MAX_FNAME);
  CopyPart(name.substr(extStart), ext, _MAX_EXT);
}

void _makepath(char* path, const char* drive, const char* dir, const char* fname, const char* ext) {
  // Joining in a separate string lets `path` be the same buffer as one of the parts.
  std::string joined = drive ? drive : "";
  const std::string_view d = dir ? dir : "";
  joined += d;
  if (!d.empty() && d.back() != '/') joined += '/';
  joined += fname ? fname : "";
  const std::string_view e = ext ? ext : "";
  if (!e.empty() && e.front() != '.') joined += '.';
  joined += e;
  CopyPart(joined, path, _MAX_PATH);
}
