// The desktop shell backend: the opener is started directly with the name
// as its one argument (nothing is interpreted by a shell), in the given
// folder, not waited for, and reaped so that it leaves no zombie.
#include "platform/files/shell.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// A folder with stand-ins for xdg-open and xdg-email that write down how
// they were started, put first on PATH.
class DesktopShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/orvenda-shell-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
    for (const char* name : {"xdg-open", "xdg-email"}) {
      const fs::path script = dir / name;
      std::ofstream(script)
          << "#!/bin/sh\n"
             "out=\""
          << (dir / name).string()
          << ".log\"\n"
             "{ echo \"$$\"; pwd; for a in \"$@\"; do echo \"[$a]\"; done; } > \"$out.tmp\"\n"
             "mv \"$out.tmp\" \"$out\"\n";
      fs::permissions(script, fs::perms::owner_all);
    }
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    setenv("PATH", (dir.string() + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override {
    setenv("PATH", oldPath.c_str(), 1);
    fs::remove_all(dir);
  }

  // The lines the stand-in wrote, once it has run (a child process: waited
  // for by its output, at most a few seconds).
  std::vector<std::string> Log(const char* name) {
    const fs::path log = dir / (std::string(name) + ".log");
    for (int i = 0; i < 500 && !fs::exists(log); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::vector<std::string> lines;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }

  // True once the process is gone: reaped, not left a zombie.
  static bool Reaped(const std::string& pid) {
    for (int i = 0; i < 500; ++i) {
      std::ifstream stat("/proc/" + pid + "/stat");
      if (!stat) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  fs::path dir;
  std::string oldPath;
};

TEST_F(DesktopShellTest, AnAddressIsOpenedAsItStandsAndTheOpenerIsReaped) {
  const char* url = "https://example.org/help?a=1&b=$(touch x); echo 'hi'";
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecute(nullptr, "open", url, nullptr, dir.c_str(), SW_SHOW));
  EXPECT_GT(result, 32);
  const auto lines = Log("xdg-open");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(fs::path(lines[1]), dir);
  EXPECT_EQ(lines[2], std::string("[") + url + "]");
  EXPECT_FALSE(fs::exists(dir / "x"));
  EXPECT_TRUE(Reaped(lines[0]));
}

TEST_F(DesktopShellTest, AMailAddressGoesToTheMailOpener) {
  const auto result = reinterpret_cast<std::intptr_t>(
      ShellExecute(nullptr, "open", "mailto:support@example.org", nullptr, nullptr, SW_SHOW));
  EXPECT_GT(result, 32);
  const auto lines = Log("xdg-email");
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[2], "[mailto:support@example.org]");
  EXPECT_TRUE(Reaped(lines[0]));
}

TEST_F(DesktopShellTest, AnUnknownVerbOrAMissingOpenerFails) {
  EXPECT_LE(reinterpret_cast<std::intptr_t>(
                ShellExecute(nullptr, "print", "file.txt", nullptr, nullptr, SW_SHOW)),
            32);
  setenv("PATH", "/nonexistent", 1);
  EXPECT_LE(reinterpret_cast<std::intptr_t>(
                ShellExecute(nullptr, "open", "file.txt", nullptr, nullptr, SW_SHOW)),
            32);
}

}  // namespace
