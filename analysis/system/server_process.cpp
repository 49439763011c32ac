/*
 * Finds the running sound server process that owns a given socket and keeps its environment and
 * arguments, so that its configuration can be looked up as the server itself sees it. ServerSocket
 * derives the socket path from the client's settings. FindServerProcess derives one from each
 * candidate's environment by the same SocketOf rule and takes the process where the two agree.
 */
#include "analysis/system/server_process.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Entries end with a NUL, so the last one leaves no empty part behind it, while empty entries in
// between are kept.
std::vector<std::string> Split(const std::string& text) {
  std::vector<std::string> parts;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find('\0', at), text.size());
    parts.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return parts;
}

bool IsPid(const std::string& name) {
  return !name.empty() && name.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string ServerProcess::Env(const std::string& name) const {
  const auto it = environment.find(name);
  return it == environment.end() ? std::string() : it->second;
}

std::string ServerProcess::ConfigHome(const std::string& fallbackHome) const {
  if (const std::string xdg = Env("XDG_CONFIG_HOME"); !xdg.empty()) return xdg;
  if (const std::string home = Env("HOME"); !home.empty()) return home + "/.config";
  return fallbackHome + "/.config";
}

namespace {

std::string SocketOf(const std::string& pulseRuntimePath, const std::string& xdgRuntimeDir) {
  if (!pulseRuntimePath.empty()) return pulseRuntimePath + "/native";
  if (!xdgRuntimeDir.empty()) return xdgRuntimeDir + "/pulse/native";
  return {};
}

}  // namespace

std::string ServerSocket(const char* pulseServer, const char* pulseRuntimePath,
                         const char* xdgRuntimeDir) {
  const std::string server = pulseServer ? pulseServer : "";
  // An address that isn't a unix: one yields an empty path, for which FindServerProcess finds no
  // process.
  if (!server.empty()) return server.rfind("unix:", 0) == 0 ? server.substr(5) : std::string();
  return SocketOf(pulseRuntimePath ? pulseRuntimePath : "", xdgRuntimeDir ? xdgRuntimeDir : "");
}

std::optional<ServerProcess> FindServerProcess(const SystemFiles& files, const std::string& command,
                                               const std::string& socket) {
  // Needed because a process with neither runtime variable also gives an empty path and would
  // match.
  if (socket.empty()) return std::nullopt;
  std::vector<std::string> pids;
  for (const std::string& name : files.List("/proc"))
    if (IsPid(name)) pids.push_back(name);
  // Numeric order puts 900 before 1000, which text order wouldn't; the lowest matching PID wins.
  std::sort(pids.begin(), pids.end(), [](const std::string& a, const std::string& b) {
    return std::atol(a.c_str()) < std::atol(b.c_str());
  });
  for (const std::string& pid : pids) {
    if (files.Read("/proc/" + pid + "/comm").Line() != command) continue;
    const SystemFile environ = files.Read("/proc/" + pid + "/environ");
    // Without its environment, which other users' processes don't show, the socket can't be
    // compared.
    if (!environ.Found()) continue;
    ServerProcess p;
    p.pid = std::atoi(pid.c_str());
    for (const std::string& entry : Split(environ.text)) {
      // Splits at the first "=", as a value may contain more.
      const auto eq = entry.find('=');
      if (eq != std::string::npos) p.environment[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    if (SocketOf(p.Env("PULSE_RUNTIME_PATH"), p.Env("XDG_RUNTIME_DIR")) != socket) continue;
    p.args = Split(files.Read("/proc/" + pid + "/cmdline").text);
    return p;
  }
  return std::nullopt;
}
