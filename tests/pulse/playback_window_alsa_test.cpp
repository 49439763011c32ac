// A recording and then its playback through the whole main window on ALSA's
// default device, which the virtual sound card (scripts/virtual-sound-card.sh)
// makes a private PulseAudio null sink that plays at real speed. Real time:
// the two measurements take about 40 seconds. The window runs on Qt's
// offscreen platform. A machine busy enough to hold a thread of the server's
// priority for half a buffer, watched beside the run (the server's own
// threads, which have more to do, fare worse), may disturb the run, and the
// window then says so; nothing else may come up, and on a machine that held
// nothing up, not even that.
#include <gtest/gtest.h>

#include <QPushButton>
#include <chrono>
#include <cstdio>
#include <string>

#include "platform/sound/wave_alsa.h"
#include "platform/testing/beep_recording.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "tests/pulse/window_support.h"
#include "tests/testcard/machine_lateness.h"
#include "tests/ui/ui_test_support.h"
#include "ui/meter_dlg.h"

namespace {

using pulse_test::EnsureApplication;
using pulse_test::RunEventsUntil;

using ui_test::Click;

TEST(PlaybackWindowOnSoundServer, AveragesTwentyMillisecondsPerBuffer) {
  EnsureApplication();
  testcard::MachineWatch machine;
  const auto started = std::chrono::steady_clock::now();
  AlsaWaveBackend alsa;
  ScopedWaveBackend useAlsa(alsa);
  RecordingBeep beep;  // the end of each measurement, without a sound
  ScriptedMessageBox boxes;
  RecordingShell shell;
  // The rating at the end of the playback reads the machine details.
  CMeterDlg dlg(MeterSetup{"Orvenda", "Test bench", "TB-1"});
  ui_test::RunModal(dlg, [&] {
    Click(dlg, IDOK);
    ASSERT_TRUE(RunEventsUntil([&] { return beep.calls().size() == 1; }, 40000))
        << dlg.m_store.count << " buffers recorded";
    ASSERT_TRUE(dlg.GetDlgItem(IDC_PLAY_START)->IsWindowEnabled());
    Click(dlg, IDC_PLAY_START);
    ASSERT_TRUE(RunEventsUntil([&] { return beep.calls().size() == 2; }, 40000))
        << dlg.m_store.count << " buffers played";
    EXPECT_TRUE(dlg.GetDlgItem(IDC_EXPORT)->IsWindowEnabled());
  });

  // 1000 intervals, or at least 500 when the output clock was seen to stall.
  EXPECT_GE(dlg.m_nPlayCount, 500);
  EXPECT_LE(dlg.m_nPlayCount, 1000);
  EXPECT_NEAR(dlg.m_fPlayAverage, 20.0, 0.5);
  RecordProperty("count", std::to_string(dlg.m_nPlayCount));
  RecordProperty("average", std::to_string(dlg.m_fPlayAverage));
  machine.Stop();
  std::printf("%s\n", machine.Summary().c_str());
  const double heldMs = machine.GreatestMs(started, std::chrono::steady_clock::now());
  for (const auto& box : boxes.shown()) {
    EXPECT_EQ(box.text.rfind("測定中に次のことが起きました。", 0), 0u) << box.text;
    EXPECT_GE(heldMs, 10.0) << "a disturbance said while the machine held nothing up: " << box.text;
  }
  EXPECT_NE(std::string(dlg.m_strVerdict).find("TB-1"), std::string::npos);
}

}  // namespace
