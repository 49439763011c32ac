// What the program itself knows of a run, beside the system's files: how
// its sound threads were scheduled, which sound server and devices it
// used, what it read on the machine during the run, how late the machine
// woke a thread of the sound threads' priority.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "analysis/system/system_sample.h"
#include "platform/sound/realtime.h"
#include "platform/sound/sound_server_info.h"
#include "platform/sound/sound_server_streams.h"
#include "platform/sound/wake_lateness.h"

struct RunFacts {
  int pid = 0;  // the program's own process
  // When the measurement began (monotonic clock, ns): the moments the
  // findings name are counted from here ("測定開始から").
  std::int64_t originNs = 0;
  std::optional<SoundRealtimeState> realtime;  // null when no sound thread asked
  std::optional<SoundServerInfo> server;       // null when none answered
  // The socket of the server the program talks to
  // (analysis/system/server_process.h), by which its process is found.
  std::string serverSocket;
  // What stood behind each device ("IOPLUG: default", "HW: hw:0,0"; the
  // device's own figures), empty when the direction did not run.
  std::string recordingSource;
  std::string playbackSource;
  // The machine at the run's moments, in order (the first at the start).
  std::vector<SystemSample> samples;
  // The server's streams on the default devices, at each moment they were
  // asked (null: the server did not answer then).
  std::vector<std::optional<std::vector<SoundServerStream>>> streams;
  std::optional<WakeLatenessFigures> wake;
};
