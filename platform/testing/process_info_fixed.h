// Test backend of the process information (platform/files/path.h): the program
// seems to run from a path the test chooses.
//
// THREAD SAFETY: set the path before the code under test reads it.
#pragma once

#include <string>
#include <utility>

#include "platform/files/path.h"

class FixedProcessInfo final : public ProcessInfo {
 public:
  explicit FixedProcessInfo(std::string executablePath) : m_path(std::move(executablePath)) {}
  std::string ExecutablePath() override { return m_path; }

 private:
  std::string m_path;
};

// Installs process information for the lifetime of the object.
using ScopedProcessInfo = Installed<ProcessInfo>::Scope;
