// A recording through the main window on the simulated sound card, and the
// window closed while one runs.
#include <QPushButton>

#include "platform/testing/global_memory_faults.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::ProcessEvents;
using ui_test::ProgressValue;
using ui_test::TestMeterDlg;

using ui_test::Click;

class RecordingTest : public ui_test::MainWindowTest {
 protected:
  FaultyGlobalMemory memory;
  ScopedGlobalMemory useMemory{memory};
};

TEST_F(RecordingTest, TheRecordButtonRecordsAThousandAndOneBuffers) {
  Run([&](TestMeterDlg& dlg) {
    Click(dlg, IDOK);
    EXPECT_TRUE(card.IsOpen(SimDirection::kIn));
    ASSERT_TRUE(RunWindowUntil([&] { return !beep.calls().empty(); }, 30000));

    EXPECT_EQ(dlg.m_store.count, 1001);
    for (int i = 1; i < 1001; ++i) {
      ASSERT_EQ(dlg.m_store.stamps[i] - dlg.m_store.stamps[i - 1], 20u) << i;
    }
    EXPECT_EQ(ProgressValue(dlg.m_progress), 1001.0f);
    EXPECT_TRUE(dlg.GetDlgItem(IDC_PLAY_START)->IsWindowEnabled());
    EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
  });
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(RecordingTest, ClosingTheWindowMidwayStopsTheEngineFirst) {
  int countAtClose = -1;
  Run([&](TestMeterDlg& dlg) {
    Click(dlg, IDOK);
    ASSERT_TRUE(RunWindowUntil([&] { return dlg.m_store.count >= 10; }, 1000));
    EXPECT_GT(ProgressValue(dlg.m_progress), 0.0f);
    countAtClose = dlg.m_store.count;
    // Run() cancels the window now; the window is then destroyed.
  });
  EXPECT_FALSE(card.IsOpen(SimDirection::kIn)) << "the device is closed";
  EXPECT_EQ(memory.LiveBlocks(), 0u) << "every buffer came back and was freed";
  EXPECT_GE(countAtClose, 10);
  clock.Advance(500);  // nothing is left to run
  ProcessEvents();
  EXPECT_TRUE(beep.calls().empty()) << "no done message reached a window";
}

}  // namespace
