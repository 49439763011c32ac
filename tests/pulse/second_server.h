// A second private sound server of a test's own (the suite's server stays
// untouched), which the test may freeze, thaw and kill: a PulseAudio
// (`scripts/virtual-sound-card.sh start`) or a PipeWire with its session
// manager and PulseAudio server (`scripts/pipewire-sound-card.sh start`),
// read back from the script's output. Freezing and killing a PipeWire
// touches only the pipewire daemon itself.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pulse_test {

enum class ServerKind { kPulse, kPipeWire };

class SecondServer {
 public:
  explicit SecondServer(ServerKind kind = ServerKind::kPulse) : m_kind(kind) {
    FILE* out = popen(("bash " + Script() + " start").c_str(), "r");
    if (!out) return;
    const std::string dirVariable = m_kind == ServerKind::kPulse ? "ORVENDA_VIRTUAL_SOUND_CARD="
                                                                 : "ORVENDA_PIPEWIRE_SOUND_CARD=";
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
      const std::string l(line);
      auto value = [&] { return l.substr(l.find('\'') + 1, l.rfind('\'') - l.find('\'') - 1); };
      if (l.find(dirVariable) != std::string::npos) m_dir = value();
      if (l.find("PULSE_SERVER=") != std::string::npos) m_server = value();
      if (l.find("XDG_RUNTIME_DIR=") != std::string::npos) m_runtimeDir = value();
    }
    pclose(out);
    std::ifstream(m_dir + "/pid") >> m_pid;
  }
  ~SecondServer() {
    if (m_dir.empty()) return;
    Signal(SIGCONT);  // a frozen server would not hear the stop
    std::system(("bash " + Script() + " stop '" + m_dir + "'").c_str());
  }
  SecondServer(const SecondServer&) = delete;
  SecondServer& operator=(const SecondServer&) = delete;

  ServerKind kind() const { return m_kind; }
  // The address for PULSE_SERVER; empty when the server did not start.
  const std::string& server() const { return m_server; }
  // PipeWire's: the folder of its socket, for PIPEWIRE_RUNTIME_DIR.
  const std::string& runtimeDir() const { return m_runtimeDir; }

  void Freeze() { Signal(SIGSTOP); }
  void Thaw() { Signal(SIGCONT); }
  void Kill() { Signal(SIGKILL); }

 private:
  std::string Script() const {
    return std::string(ORVENDA_SOURCE_DIR) + (m_kind == ServerKind::kPulse
                                                  ? "/scripts/virtual-sound-card.sh"
                                                  : "/scripts/pipewire-sound-card.sh");
  }
  void Signal(int sig) {
    if (m_pid > 0) kill(m_pid, sig);
  }

  ServerKind m_kind;
  std::string m_dir, m_server, m_runtimeDir;
  int m_pid = 0;
};

// Points the sound opens of its lifetime at `server` (PULSE_SERVER, and for
// a PipeWire also PIPEWIRE_RUNTIME_DIR, where PipeWire's own clients look),
// then back at the suite's.
class UseServer {
 public:
  explicit UseServer(const SecondServer& server)
      : m_pulse("PULSE_SERVER", server.server()),
        m_pipewire("PIPEWIRE_RUNTIME_DIR",
                   server.kind() == ServerKind::kPipeWire ? server.runtimeDir() : "") {}

 private:
  // One variable set for the scope (left alone when `value` is empty).
  class Variable {
   public:
    Variable(const char* name, const std::string& value) : m_name(name) {
      if (value.empty()) return;
      m_set = true;
      const char* now = std::getenv(name);
      m_had = now != nullptr;
      if (now) m_saved = now;
      setenv(name, value.c_str(), 1);
    }
    ~Variable() {
      if (!m_set) return;
      if (m_had) {
        setenv(m_name, m_saved.c_str(), 1);
      } else {
        unsetenv(m_name);
      }
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

   private:
    const char* m_name;
    bool m_set = false, m_had = false;
    std::string m_saved;
  };
  Variable m_pulse, m_pipewire;
};

}  // namespace pulse_test
