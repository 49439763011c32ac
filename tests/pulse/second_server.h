// A second private sound server of a test's own (the suite's server stays
// untouched), which the test may freeze, thaw and kill:
// `scripts/virtual-sound-card.sh start`, read back from its output.
#pragma once

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace pulse_test {

class SecondServer {
 public:
  SecondServer() {
    FILE* out = popen(("bash " + Script() + " start").c_str(), "r");
    if (!out) return;
    char line[512];
    while (std::fgets(line, sizeof line, out)) {
      const std::string l(line);
      auto value = [&] { return l.substr(l.find('\'') + 1, l.rfind('\'') - l.find('\'') - 1); };
      if (l.find("ORVENDA_VIRTUAL_SOUND_CARD=") != std::string::npos) m_dir = value();
      if (l.find("PULSE_SERVER=") != std::string::npos) m_server = value();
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

  // The address for PULSE_SERVER; empty when the server did not start.
  const std::string& server() const { return m_server; }

  void Freeze() { Signal(SIGSTOP); }
  void Thaw() { Signal(SIGCONT); }
  void Kill() { Signal(SIGKILL); }

 private:
  static std::string Script() {
    return std::string(ORVENDA_SOURCE_DIR) + "/scripts/virtual-sound-card.sh";
  }
  void Signal(int sig) {
    if (m_pid > 0) kill(m_pid, sig);
  }

  std::string m_dir, m_server;
  int m_pid = 0;
};

// Points the sound opens of its lifetime at `server` (PULSE_SERVER), then
// back at the suite's.
class UseServer {
 public:
  explicit UseServer(const std::string& server) {
    const char* now = std::getenv("PULSE_SERVER");
    m_had = now != nullptr;
    if (now) m_saved = now;
    setenv("PULSE_SERVER", server.c_str(), 1);
  }
  ~UseServer() {
    if (m_had) {
      setenv("PULSE_SERVER", m_saved.c_str(), 1);
    } else {
      unsetenv("PULSE_SERVER");
    }
  }
  UseServer(const UseServer&) = delete;
  UseServer& operator=(const UseServer&) = delete;

 private:
  bool m_had = false;
  std::string m_saved;
};

}  // namespace pulse_test
