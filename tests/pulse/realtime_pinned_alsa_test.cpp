// A whole measurement, recording and playback, through the main window on
// the virtual sound card, with the whole test program pinned to one CPU (as
// taskset -c 0 pins it) and the sound threads real-time. A real-time thread
// that spun while waiting for a thread of normal priority would starve that
// thread here, and the measurement would not end. Real time: about 40 s.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sched.h>

#include <QPushButton>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "analysis/disturbances.h"
#include "platform/sound/realtime.h"
#include "platform/sound/wave_alsa.h"
#include "platform/testing/beep_recording.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "tests/pulse/window_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/meter_dlg.h"

namespace {

using pulse_test::EnsureApplication;
using pulse_test::RunEventsUntil;
using ui_test::Click;

// The threads of this process that run SCHED_FIFO or SCHED_RR now.
int RealtimeThreads() {
  int n = 0;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return 0;
  while (dirent* task = readdir(tasks)) {
    if (task->d_name[0] == '.') continue;
    std::ifstream stat(std::string("/proc/self/task/") + task->d_name + "/stat");
    std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    // After the name: field 3 (state) onwards; the policy is field 41.
    for (int i = 3; i <= 41 && fields >> field; ++i) {
    }
    if (field == "1" || field == "2") ++n;
  }
  closedir(tasks);
  return n;
}

bool ThisMachineGrantsRealtime() {
  bool granted = false;
  std::thread probe([&] { granted = MakeThreadRealtimeForSound(); });
  probe.join();
  return granted;
}

TEST(PinnedRealtimeMeasurement, FinishesOnOneCpu) {
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(0, &one);
  // Every thread made from here on, the sound server's client threads among
  // them, inherits the one CPU.
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  if (!ThisMachineGrantsRealtime()) GTEST_SKIP() << "real-time scheduling is refused here";

  EnsureApplication();
  AlsaWaveBackend alsa;
  ScopedWaveBackend useAlsa(alsa);
  RecordingBeep beep;
  ScriptedMessageBox boxes;
  RecordingShell shell;

  int realtimeWhileRecording = 0, realtimeWhilePlaying = 0;
  CMeterDlg dlg(MeterSetup{"Orvenda", "Test bench", "TB-1"});
  ui_test::RunModal(dlg, [&] {
    Click(dlg, IDOK);
    ASSERT_TRUE(RunEventsUntil(
        [&] {
          if (dlg.m_store.count > 100 && !realtimeWhileRecording) {
            realtimeWhileRecording = RealtimeThreads();
          }
          return beep.calls().size() == 1;
        },
        60000))
        << dlg.m_store.count << " buffers recorded";
    ASSERT_TRUE(dlg.GetDlgItem(IDC_PLAY_START)->IsWindowEnabled());
    Click(dlg, IDC_PLAY_START);
    ASSERT_TRUE(RunEventsUntil(
        [&] {
          if (dlg.m_store.count > 100 && !realtimeWhilePlaying) {
            realtimeWhilePlaying = RealtimeThreads();
          }
          return beep.calls().size() == 2;
        },
        60000))
        << dlg.m_store.count << " buffers played";
  });

  // The capture thread; then the player and pacing threads (and the capture
  // thread, still in its loop).
  EXPECT_GE(realtimeWhileRecording, 1);
  EXPECT_GE(realtimeWhilePlaying, 2);
  EXPECT_EQ(dlg.m_nRecCount, 1000);
  EXPECT_NEAR(dlg.m_fRecAverage, 20.0, 0.5);
  EXPECT_GE(dlg.m_nPlayCount, 500);
  EXPECT_NEAR(dlg.m_fPlayAverage, 20.0, 0.5);
  RecordProperty("recording_jitter", std::to_string(dlg.m_fRecJitter));
  // No box but the run's own account of its disturbances: on a busy machine
  // a measurement held to one CPU may have an interval drawn out, and the
  // window then says so.
  const std::string disturbed = DisturbanceReport(dlg.Disturbances(), "・").c_str();
  for (const auto& box : boxes.shown()) EXPECT_EQ(box.text, disturbed) << "another box";
  if (!dlg.Disturbances().empty()) std::printf("the run was disturbed: %s\n", disturbed.c_str());
}

}  // namespace
