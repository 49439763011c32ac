// A sound server that dies mid-recording, through the main window: the
// window says the device stopped answering, shows no figures, and the user
// can record again. The test kills a second private server of its own,
// once for each backend that reaches a server (tests/pulse/server_backends.h).
#include <gtest/gtest.h>

#include <QPushButton>

#include "platform/testing/beep_recording.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "tests/pulse/server_backends.h"
#include "tests/pulse/window_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/meter_dlg.h"

namespace {

using pulse_test::RunEventsUntil;

class LostServerWindow : public ::testing::TestWithParam<pulse_test::ServerBackend> {};

TEST_P(LostServerWindow, ARecordingWhoseServerDiesIsSaidAndCanStartAgain) {
  pulse_test::SecondServer second(GetParam().kind);
  ASSERT_FALSE(second.server().empty());
  pulse_test::UseServer use(second);
  pulse_test::EnsureApplication();
  const std::unique_ptr<WaveBackend> backend = GetParam().make();
  ScopedWaveBackend installed(*backend);
  RecordingBeep beep;
  ScriptedMessageBox boxes;
  RecordingShell shell;

  CMeterDlg dlg;
  ui_test::RunModal(dlg, [&] {
    auto* record = qobject_cast<QPushButton*>(ui_test::WidgetOf(dlg.GetDlgItem(IDOK)));
    ASSERT_NE(record, nullptr);
    record->click();
    ASSERT_TRUE(RunEventsUntil([&] { return dlg.m_store.count >= 25; }, 20000));
    second.Kill();
    ASSERT_TRUE(RunEventsUntil([&] { return !boxes.shown().empty(); }, 10000))
        << "nothing said; " << dlg.m_store.count << " buffers";
    EXPECT_EQ(boxes.shown()[0].text,
              "サウンドデバイスが応答しなくなったため、測定を中止しました。");
    EXPECT_TRUE(beep.calls().empty()) << "no done message";
    EXPECT_EQ(ui_test::TextOf(dlg.GetDlgItem(IDC_REC_COUNT)), "0");
    EXPECT_TRUE(dlg.GetDlgItem(IDOK)->IsWindowEnabled());
    EXPECT_FALSE(dlg.GetDlgItem(IDC_PLAY_START)->IsWindowEnabled());
  });
  EXPECT_EQ(boxes.shown().size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(OnEachServer, LostServerWindow,
                         ::testing::ValuesIn(pulse_test::ServerBackends()),
                         pulse_test::ServerBackendName);

}  // namespace
