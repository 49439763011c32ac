// RecordingShell: the test backend of platform/files/shell.h. It starts nothing;
// it keeps every call and answers with a set result (42: started).
//
// THREAD SAFETY: user-interface thread, like the shell calls.
#pragma once

#include <string>
#include <vector>

#include "platform/files/shell.h"

class RecordingShell final : public ShellBackend {
 public:
  struct Call {
    HWND owner;
    std::string verb;
    std::string file;
    std::string parameters;
    std::string directory;
    int show;
  };

  void SetResult(std::intptr_t result) { m_result = result; }
  const std::vector<Call>& calls() const { return m_calls; }

  std::intptr_t Open(HWND owner, const std::string& verb, const std::string& file,
                     const std::string& parameters, const std::string& directory,
                     int show) override {
    m_calls.push_back(Call{owner, verb, file, parameters, directory, show});
    return m_result;
  }

 private:
  std::intptr_t m_result = 42;
  std::vector<Call> m_calls;
  // Last: installed once the rest is built, removed before it goes (and
  // not copyable).
  Installed<ShellBackend>::Scope m_installed{*this};
};
