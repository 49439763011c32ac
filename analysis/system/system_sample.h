// What changes on the machine while a measurement runs, read at its
// moments (the start, each direction's end): how much the CPU was
// contended and used, and which sound devices' substreams were running and
// for which process.
//
// THREAD SAFETY: pure reads of the system's files; any thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/system/system_files.h"

// A PCM substream that was running, from /proc/asound/cardC/pcmDx/subS/status.
struct RunningSubstream {
  int card = 0;
  int device = 0;
  bool capture = false;
  int subdevice = 0;
  int pid = 0;          // owner_pid
  std::string command;  // /proc/PID/comm of the owner, when readable
};

struct SystemSample {
  std::int64_t atNs = 0;  // monotonic clock, as the caller took it
  // /proc/pressure/cpu: the total time (us) that some task waited for a CPU.
  bool pressureKnown = false;
  std::int64_t cpuSomeUs = 0;
  // /proc/stat, the "cpu" line: ticks busy (all but idle and iowait), ticks in all.
  bool statKnown = false;
  std::int64_t busyTicks = 0;
  std::int64_t totalTicks = 0;
  // /proc/loadavg: the one-minute load; the CPUs online (/proc/stat's cpuN lines).
  bool loadKnown = false;
  double load1 = 0;
  int cpus = 0;
  std::vector<RunningSubstream> running;
};

SystemSample TakeSystemSample(const SystemFiles& files, std::int64_t atNs);
