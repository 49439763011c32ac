#include "platform/files/shell.h"

#include <spawn.h>
#include <strings.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <vector>

extern char** environ;

namespace {

constexpr std::intptr_t kStarted = 42;        // any value above 32
constexpr std::intptr_t kFileNotFound = 2;    // the opener could not be started
constexpr std::intptr_t kNoAssociation = 31;  // a verb the shell does not know

// The desktop's opener: xdg-open for files and addresses, xdg-email for a
// mailto: address. Started directly (no shell, so nothing in the name is
// interpreted), never waited for by the caller; a detached thread reaps it.
class DesktopShell final : public ShellBackend {
 public:
  std::intptr_t Open(HWND, const std::string& verb, const std::string& file, const std::string&,
                     const std::string& directory, int) override {
    if (!verb.empty() && verb != "open") return kNoAssociation;
    if (file.empty()) return kFileNotFound;
    const bool mail = strncasecmp(file.c_str(), "mailto:", 7) == 0;
    std::vector<std::string> args = {mail ? "xdg-email" : "xdg-open", file};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (!directory.empty()) posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return kFileNotFound;
    std::thread([pid] {
      int status = 0;
      while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
    return kStarted;
  }
};

DesktopShell g_desktop;

}  // namespace

template <>
ShellBackend& InstalledDefault<ShellBackend>() {
  return g_desktop;
}

HINSTANCE ShellExecute(HWND owner, const char* verb, const char* file, const char* parameters,
                       const char* directory, int show) {
  const std::intptr_t result =
      CurrentShell().Open(owner, verb ? verb : "", file ? file : "", parameters ? parameters : "",
                          directory ? directory : "", show);
  return reinterpret_cast<HINSTANCE>(result);
}
