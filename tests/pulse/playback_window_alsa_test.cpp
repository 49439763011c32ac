// A recording and then its playback through the whole main window on ALSA's
// default device, which the virtual sound card (scripts/virtual-sound-card.sh)
// makes a private PulseAudio null sink that plays at real speed. Real time:
// the two measurements take about 40 seconds. The window runs on Qt's
// offscreen platform.
#include <gtest/gtest.h>

#include <QPushButton>
#include <string>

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

TEST(PlaybackWindowOnSoundServer, AveragesTwentyMillisecondsPerBuffer) {
  EnsureApplication();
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
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_NE(std::string(dlg.m_strVerdict).find("TB-1"), std::string::npos);
}

}  // namespace
