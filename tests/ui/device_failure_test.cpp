// A device that stops working in the middle of a measurement, on the
// simulated sound card: the window says so, shows no figures of the
// half-done measurement, and lets the user measure again.
#include <functional>
#include <string>

#include "platform/kernel/mm_timer.h"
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
    const std::size_t beeps = beep.calls().size();
    Click(dlg, IDOK);
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == beeps + 1; }, 30000));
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

// A device that stops sending (a frozen sound server), or sends nothing
// from the start (an open the stack gave up), is given up after the
// command line's five seconds, said as such, and the user can measure
// again, in either direction.
TEST_F(DeviceFailureTest, ADeviceThatGoesQuietIsSaidAfterFiveSeconds) {
  constexpr char kAdvice[] =
      "\nサウンドサーバやデバイスが止まっていないか確かめてから、もう一度測定してください。";
  const std::string quietText =
      std::string("サウンドデバイスからデータが届かなくなったため、測定を中止しました。") + kAdvice;
  const std::string silentText =
      std::string("サウンドデバイスからデータが届かないため、測定を中止しました。") + kAdvice;
  struct Case {
    const char* name;
    SimDirection dir;
    std::function<void()> arrange;
    const std::string& text;
  };
  // The card's clock stops for a minute at `ms` into its run.
  const auto stallAt = [&](SimDirection dir, DWORD ms) {
    return [this, dir, ms] {
      card.SetTiming(dir, {0, 0, 1, {{SimClockEvent::Kind::kStall, ms, 60000}}});
    };
  };
  const Case cases[] = {
      {"recording stalls", SimDirection::kIn, stallAt(SimDirection::kIn, 3000), quietText},
      {"playback stalls", SimDirection::kOut, stallAt(SimDirection::kOut, 3000), quietText},
      {"recording stalls at once", SimDirection::kIn, stallAt(SimDirection::kIn, 0), silentText},
      // The player says nothing of an open that failed; only the watch can.
      {"playback device does not open", SimDirection::kOut,
       [this] { card.FailCall(WaveCall::kOutOpen, MMSYSERR_NODRIVER); }, silentText},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::size_t before = boxes.shown().size();
    Run([&](TestMeterDlg& dlg) {
      if (c.dir == SimDirection::kOut) Record(dlg);
      c.arrange();
      Click(dlg, c.dir == SimDirection::kIn ? IDOK : IDC_PLAY_START);
      long last = -1;
      DWORD lastAt = 0;
      ASSERT_TRUE(RunWindowUntil(
          [&] {
            if (dlg.m_store.count != last) last = dlg.m_store.count, lastAt = timeGetTime();
            return boxes.shown().size() > before;
          },
          20000))
          << "the window never said the device went quiet";
      EXPECT_EQ(boxes.shown().back().text, c.text);
      const DWORD quiet = timeGetTime() - lastAt;
      EXPECT_GE(quiet, kDeviceQuietMs);
      EXPECT_LE(quiet, kDeviceQuietMs + 1100) << "checked about once a second";
      EXPECT_FALSE(card.IsOpen(c.dir)) << "the engine was stopped and closed its device";
      EXPECT_TRUE(Enabled(dlg, IDOK));
      EXPECT_EQ(Enabled(dlg, IDC_PLAY_START), c.dir == SimDirection::kOut);
    });
    card.SetTiming(c.dir, {});
    card.ClearFaults();
  }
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
