// The sound server's own process, found among the system's processes by
// the socket the program reaches it through: its
// arguments and environment tell which configuration it really read, which
// may not be the one in the usual places (a server started with a folder
// of its own).
//
// THREAD SAFETY: pure reads of the system's files; any thread.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/system/system_files.h"

struct ServerProcess {
  int pid = 0;
  std::vector<std::string> args;                   // /proc/PID/cmdline, the program first
  std::map<std::string, std::string> environment;  // /proc/PID/environ

  std::string Env(const std::string& name) const;
  // The user's configuration folder of the server: $XDG_CONFIG_HOME, else
  // $HOME/.config; `fallbackHome` + "/.config" when it says neither.
  std::string ConfigHome(const std::string& fallbackHome) const;
};

// The socket of the PulseAudio interface the program talks to, as
// libpulse finds it: $PULSE_SERVER's ("unix:PATH"), else
// $PULSE_RUNTIME_PATH/native, else $XDG_RUNTIME_DIR/pulse/native; empty
// when none says (or the server is not reached through a local socket).
std::string ServerSocket(const char* pulseServer, const char* pulseRuntimePath,
                         const char* xdgRuntimeDir);

// The first process named `command` (/proc/PID/comm) whose environment puts
// that socket where `socket` is (PipeWire's daemon shares its environment
// with its PulseAudio interface); none when none does (or its files cannot
// be read).
std::optional<ServerProcess> FindServerProcess(const SystemFiles& files, const std::string& command,
                                               const std::string& socket);
