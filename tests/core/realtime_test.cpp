// Real-time scheduling for the sound threads: granted where the process may,
// refused quietly (one line in the log) where it may not, and bounded so that
// a spinning real-time thread is put back to normal scheduling instead of
// starving its CPU. Each case runs in a child process of its own, since it
// changes the process's limits and scheduling.
#include "platform/sound/realtime.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

int Policy() { return sched_getscheduler(0) & ~SCHED_RESET_ON_FORK; }

bool MayUseFifo() {
  sched_param param{};
  param.sched_priority = kSoundEnginePriority;
  if (sched_setscheduler(0, SCHED_FIFO, &param) != 0) return false;
  param.sched_priority = 0;
  sched_setscheduler(0, SCHED_OTHER, &param);
  return true;
}

// Drops CAP_SYS_NICE and the real-time priority limit, so that only
// RealtimeKit could grant.
void LoseTheRightToRealtime() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2] = {};
  syscall(SYS_capget, &header, data);
  data[CAP_SYS_NICE / 32].effective &= ~(1u << (CAP_SYS_NICE % 32));
  data[CAP_SYS_NICE / 32].permitted &= ~(1u << (CAP_SYS_NICE % 32));
  syscall(SYS_capset, &header, data);
  rlimit none{0, 0};
  setrlimit(RLIMIT_RTPRIO, &none);
}

std::string CapturedStderr(const char* path) {
  std::FILE* f = std::fopen(path, "r");
  std::string text;
  if (!f) return text;
  char buffer[512];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, f)) text.append(buffer, n);
  std::fclose(f);
  return text;
}

int Occurrences(const std::string& text, const std::string& what) {
  int n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

TEST(Realtime, GrantedWithABoundWhereTheProcessMay) {
  if (!MayUseFifo()) GTEST_SKIP() << "this process may not use SCHED_FIFO";
  EXPECT_EXIT(
      {
        if (!MakeThreadRealtimeForSound(kSoundDevicePriority)) std::_Exit(1);
        sched_param param{};
        sched_getparam(0, &param);
        if (Policy() != SCHED_FIFO || param.sched_priority != kSoundDevicePriority) std::_Exit(2);
        // Children of the program (the shell's openers) do not inherit it.
        if ((sched_getscheduler(0) & SCHED_RESET_ON_FORK) == 0) std::_Exit(3);
        rlimit limit{};
        getrlimit(RLIMIT_RTTIME, &limit);
        if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max > 200'000) std::_Exit(4);
        if (limit.rlim_cur > limit.rlim_max) std::_Exit(5);
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

TEST(Realtime, RefusedQuietlyAndSaidOnceWhereTheProcessMayNot) {
  const char* log = "realtime_refused.log";
  EXPECT_EXIT(
      {
        if (!std::freopen(log, "w", stderr)) std::_Exit(10);
        LoseTheRightToRealtime();
        const bool first = MakeThreadRealtimeForSound();
        const bool second = MakeThreadRealtimeForSound();
        std::fflush(stderr);
        if (first != second) std::_Exit(1);
        if (first) {
          // RealtimeKit on this machine granted it.
          std::_Exit(Policy() == SCHED_RR || Policy() == SCHED_FIFO ? 0 : 2);
        }
        if (Policy() != SCHED_OTHER) std::_Exit(3);
        std::_Exit(Occurrences(CapturedStderr(log), "real-time scheduling refused") == 1 ? 0 : 4);
      },
      ::testing::ExitedWithCode(0), "");
  std::remove(log);
}

// A real-time thread that never blocks (as a thread spinning on a sound
// server's lock would) is put back to normal scheduling at the bound, and
// the process lives on.
TEST(Realtime, ASpinningThreadIsDemotedAtTheBound) {
  if (!MayUseFifo()) GTEST_SKIP() << "this process may not use SCHED_FIFO";
  EXPECT_EXIT(
      {
        if (!MakeThreadRealtimeForSound()) std::_Exit(1);
        const auto start = std::chrono::steady_clock::now();
        while (Policy() == SCHED_FIFO) {
          if (std::chrono::steady_clock::now() - start > std::chrono::seconds(5)) std::_Exit(2);
        }
        std::_Exit(0);
      },
      ::testing::ExitedWithCode(0), "ran past its CPU bound");
}

}  // namespace
