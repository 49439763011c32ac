// A device that stops working in the middle of a measurement, on the
// simulated sound card: the window says so, shows no figures of the
// half-done measurement, and lets the user measure again.
#include "platform/testing/global_memory_faults.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::Click;
using ui_test::ProgressValue;
using ui_test::TestMeterDlg;

constexpr char kFailedText[] = "サウンドデバイスが応答しなくなったため、測定を中止しました。";

class DeviceFailureTest : public ui_test::MainWindowTest {
 protected:
  void Record(TestMeterDlg& dlg) {
    Click(dlg, IDOK);
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 1; }, 30000));
  }
  // Runs until the device has returned `buffers`, then fails it, and runs
  // on until the window has said so.
  void FailAfter(TestMeterDlg& dlg, SimDirection dir, int buffers) {
    ASSERT_TRUE(RunWindowUntil([&] { return dlg.m_store.count >= buffers; }, 30000));
    card.FailDevice(dir);
    ASSERT_TRUE(RunWindowUntil([&] { return !boxes.shown().empty(); }, 2000))
        << "the window never said the device failed";
  }

  FaultyGlobalMemory memory;
  ScopedGlobalMemory useMemory{memory};
};

TEST_F(DeviceFailureTest, AFailedRecordingIsSaidAndCanBeStartedAgain) {
  Run([&](TestMeterDlg& dlg) {
    Click(dlg, IDOK);
    FailAfter(dlg, SimDirection::kIn, 240);

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kFailedText);
    EXPECT_FALSE(card.IsOpen(SimDirection::kIn)) << "the engine closed the device";
    EXPECT_EQ(memory.LiveBlocks(), 0u) << "every buffer came back and was freed";
    EXPECT_TRUE(beep.calls().empty()) << "no done message";
    EXPECT_EQ(Field(dlg, IDC_REC_COUNT), "0");
    EXPECT_EQ(Field(dlg, IDC_REPORT), "");
    EXPECT_EQ(ProgressValue(dlg.m_progress), 0.0f);
    EXPECT_TRUE(Enabled(dlg, IDOK));
    EXPECT_FALSE(Enabled(dlg, IDC_PLAY_START)) << "no whole recording is kept";
    EXPECT_FALSE(Enabled(dlg, IDC_EXPORT));

    // The user measures again, on the same card, to the end.
    Record(dlg);
    EXPECT_EQ(dlg.m_store.count, 1001);
    EXPECT_EQ(dlg.m_nRecCount, 1000);
    EXPECT_TRUE(Enabled(dlg, IDC_PLAY_START));
    EXPECT_EQ(card.Opens(SimDirection::kIn), 2u);
  });
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(DeviceFailureTest, AFailedPlaybackIsSaidAndKeepsTheRecording) {
  std::string listing;
  Run([&](TestMeterDlg& dlg) {
    Record(dlg);
    listing = Field(dlg, IDC_REPORT);
    const std::string recCount = Field(dlg, IDC_REC_COUNT);
    Click(dlg, IDC_PLAY_START);
    FailAfter(dlg, SimDirection::kOut, 300);

    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, kFailedText);
    EXPECT_FALSE(card.IsOpen(SimDirection::kOut));
    EXPECT_EQ(beep.calls().size(), 1u) << "no done message for the playback";
    EXPECT_EQ(Field(dlg, IDC_PLAY_COUNT), "0");
    EXPECT_EQ(Field(dlg, IDC_REC_COUNT), recCount) << "the recording's figures stay";
    EXPECT_EQ(Field(dlg, IDC_REPORT), listing);
    EXPECT_EQ(Field(dlg, IDC_VERDICT), "");
    EXPECT_TRUE(Enabled(dlg, IDOK));
    EXPECT_TRUE(Enabled(dlg, IDC_PLAY_START)) << "the recording is whole";
    EXPECT_FALSE(Enabled(dlg, IDC_EXPORT));

    // Played again, it runs to the end.
    Click(dlg, IDC_PLAY_START);
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 2; }, 40000));
    EXPECT_EQ(dlg.m_store.count, 1001);
    EXPECT_TRUE(Enabled(dlg, IDC_EXPORT));
  });
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

TEST_F(DeviceFailureTest, ARecordingAfterAFailedPlaybackReplacesTheFirst) {
  Run([&](TestMeterDlg& dlg) {
    Record(dlg);
    const std::string listing = Field(dlg, IDC_REPORT);
    const std::string firstLine = listing.substr(0, listing.find("\r\n"));
    Click(dlg, IDC_PLAY_START);
    FailAfter(dlg, SimDirection::kOut, 10);

    Click(dlg, IDOK);
    EXPECT_EQ(Field(dlg, IDC_REC_COUNT), "0") << "the earlier figures go with the start";
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 2; }, 30000));
    const std::string again = Field(dlg, IDC_REPORT);
    ASSERT_FALSE(firstLine.empty());
    EXPECT_EQ(again.find(firstLine), again.rfind(firstLine)) << "one recording listed";
    EXPECT_EQ(again.size(), listing.size());
    EXPECT_EQ(dlg.m_nRecCount, 1000);
  });
  EXPECT_EQ(memory.LiveBlocks(), 0u);
}

}  // namespace
