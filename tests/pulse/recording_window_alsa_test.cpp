// A recording through the whole main window on ALSA's default device, which
// the virtual sound card (scripts/virtual-sound-card.sh) makes a private
// PulseAudio whose default source records silence at real speed. Real time:
// the measurement takes about 20 seconds. The window runs on Qt's offscreen
// platform.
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

TEST(RecordingWindowOnSoundServer, AveragesTwentyMillisecondsPerBuffer) {
  EnsureApplication();
  AlsaWaveBackend alsa;
  ScopedWaveBackend useAlsa(alsa);
  RecordingBeep beep;  // the end of the recording, without a sound
  ScriptedMessageBox boxes;
  RecordingShell shell;

  CMeterDlg dlg;
  ui_test::RunModal(dlg, [&] {
    auto* record = qobject_cast<QPushButton*>(ui_test::WidgetOf(dlg.GetDlgItem(IDOK)));
    ASSERT_NE(record, nullptr);
    record->click();
    ASSERT_TRUE(RunEventsUntil([&] { return !beep.calls().empty(); }, 40000))
        << dlg.m_store.count << " buffers";
  });

  EXPECT_EQ(dlg.m_store.count, 1001);
  EXPECT_EQ(dlg.m_nRecCount, 1000);
  EXPECT_NEAR(dlg.m_fRecAverage, 20.0, 0.5);
  RecordProperty("average", std::to_string(dlg.m_fRecAverage));
  RecordProperty("jitter", std::to_string(dlg.m_fRecJitter));
  EXPECT_TRUE(boxes.shown().empty());
}

}  // namespace
