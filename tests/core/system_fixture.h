// A folder of made-up system files (/proc, /sys, /etc ...) for the checks
// of the machine, removed with the fixture.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "analysis/system/system_files.h"

class SystemFixture {
 public:
  SystemFixture() {
    std::string dir = (std::filesystem::temp_directory_path() / "orvenda-system-XXXXXX").string();
    if (mkdtemp(dir.data())) m_root = dir;
  }
  ~SystemFixture() {
    std::error_code ignored;
    if (!m_root.empty()) std::filesystem::remove_all(m_root, ignored);
  }
  SystemFixture(const SystemFixture&) = delete;
  SystemFixture& operator=(const SystemFixture&) = delete;

  // Writes `text` to `path` (as the system names it), making its folders.
  void Write(const std::string& path, const std::string& text) {
    const std::filesystem::path real = m_root + path;
    std::filesystem::create_directories(real.parent_path());
    std::ofstream(real) << text;
  }
  // Makes `path` one that cannot be read as a file (a folder stands there:
  // even root cannot read it).
  void Unreadable(const std::string& path) { std::filesystem::create_directories(m_root + path); }
  SystemFiles Files() const { return SystemFiles(m_root, "/home/user"); }

 private:
  std::string m_root;
};
