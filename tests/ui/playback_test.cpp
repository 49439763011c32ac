// A playback through the main window on the simulated sound card, and the
// window closed while one runs.
#include <QPushButton>
#include <algorithm>

#include "platform/testing/global_memory_faults.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::ProcessEvents;
using ui_test::ProgressValue;
using ui_test::TestMeterDlg;

using ui_test::Click;

class PlaybackTest : public ui_test::MainWindowTest {
 protected:
  void RecordThenPlay(TestMeterDlg& dlg) {
    Click(dlg, IDOK);
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 1; }, 30000));
    Click(dlg, IDC_PLAY_START);
  }

  FaultyGlobalMemory memory;
  ScopedGlobalMemory useMemory{memory};
};

TEST_F(PlaybackTest, ThePlayButtonPlaysTheRecordingBack) {
  Run([&](TestMeterDlg& dlg) {
    RecordThenPlay(dlg);
    EXPECT_TRUE(card.IsOpen(SimDirection::kOut));
    EXPECT_FALSE(Enabled(dlg, IDC_PLAY_START));
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 2; }, 30000));

    EXPECT_EQ(dlg.m_store.count, 1001);
    EXPECT_EQ(dlg.m_nPlayCount, 1000);
    EXPECT_EQ(dlg.m_dwPlayTotal, 20000u);
    EXPECT_EQ(dlg.m_fPlayAverage, 20.0f);
    EXPECT_EQ(ProgressValue(dlg.m_progress), 1001.0f);
    EXPECT_TRUE(Enabled(dlg, IDC_EXPORT));
    EXPECT_FALSE(card.IsOpen(SimDirection::kOut));
    // What plays is the recorded sound, chunk after chunk from the start
    // (later the player's gate skips some).
    const std::vector<BYTE> played = card.PlayedSound();
    const std::size_t bytes = 200 * kChunkBytes;
    ASSERT_GE(played.size(), bytes);
    EXPECT_TRUE(std::equal(played.begin(), played.begin() + bytes, &dlg.m_store.audio[0][0]));
  });
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(PlaybackTest, ClosingTheWindowDuringPlaybackStopsThePlayerFirst) {
  Run([&](TestMeterDlg& dlg) {
    RecordThenPlay(dlg);
    ASSERT_TRUE(RunWindowUntil([&] { return ProgressValue(dlg.m_progress) >= 100.0f; }, 5000));
    // Run() cancels the window now; the window is then destroyed.
  });
  EXPECT_FALSE(card.IsOpen(SimDirection::kOut)) << "the device is closed";
  EXPECT_EQ(card.BuffersWithDevice(SimDirection::kOut), 0u);
  EXPECT_EQ(memory.LiveBlocks(), 0u) << "every buffer came back and was freed";
  clock.Advance(500);  // nothing is left to run
  ProcessEvents();
  EXPECT_EQ(beep.calls().size(), 1u) << "only the recording's tone: no playback done";
}

}  // namespace
