// The dialog "往復遅延の測定" from the main window's system menu, on the
// simulated card and the virtual clock: when the menu offers it, a whole
// measurement through it (the card records a ramp, so no echo), a close
// that cancels, and the export's record; and what its fields say of a
// measurement with figures.
#include "ui/latency_dlg.h"

#include <nlohmann/json.hpp>

#include "analysis/latency_engine.h"
#include "analysis/latency_text.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/latency_view.h"

namespace {

using ui_test::Click;
using ui_test::ModalDriver;
using ui_test::ProcessEvents;
using ui_test::TestMeterDlg;

// Runs the latency dialog as a user would and checks the figures it shows. A test queues its steps
// on a ModalDriver first, then sends the window IDM_LATENCY as a system command; the steps act on
// the dialog once it is up, and the test goes on when it has closed. The result is read back from
// the same main window, through the JSON of its run record, which is why MakeRunRecord is made
// public here. The last test needs no window: it gives LatencyViewOf a run filled in by hand.
class LatencyWindow : public TestMeterDlg {
 public:
  using CMeterDlg::MakeRunRecord;
  using TestMeterDlg::TestMeterDlg;
};

class LatencyDlgTest : public ui_test::MainWindowTest {
 protected:
  // Hides the fixture's own Run, which would build a TestMeterDlg without MakeRunRecord. The setup
  // is read here, so a test has to change it before the call.
  void Run(const std::function<void(LatencyWindow&)>& body) {
    LatencyWindow dlg(setup);
    ui_test::RunModal(dlg, [&] { body(dlg); });
  }
  // The item is looked up by its command id, so its place in the menu does not matter.
  static bool Offered(CMeterDlg& dlg) {
    return !(dlg.GetSystemMenu(FALSE)->GetMenuState(IDM_LATENCY, MF_BYCOMMAND) & MF_GRAYED);
  }
  // A record without the "latency" key comes back as a null value, so is_null() means that no
  // measurement is held.
  static nlohmann::json LatencyOfRecord(LatencyWindow& dlg) {
    const auto record = nlohmann::json::parse(RunRecordJson(dlg.MakeRunRecord("/x/r.txt")));
    return record.contains("latency") ? record["latency"] : nlohmann::json();
  }
  bool OutputOpen() { return card.IsOpen(SimDirection::kOut); }
};

TEST_F(LatencyDlgTest, TheMenuOffersItWhileNoMeasurementRuns) {
  Run([&](LatencyWindow& dlg) {
    EXPECT_TRUE(Offered(dlg));
    Click(dlg, IDOK);
    ProcessEvents();
    EXPECT_FALSE(Offered(dlg)) << "recording";
    // The command itself does nothing meanwhile: no dialog comes up.
    ModalDriver none;
    // The driver has no steps queued, so a dialog that came up now would be counted as unexpected.
    dlg.SendMessage(WM_SYSCOMMAND, IDM_LATENCY, 0);
    ProcessEvents();
    EXPECT_EQ(none.unexpected(), 0);
    // The tone marks the end of each half of the run: the first call comes after recording, the
    // second after playing. The 40000 ms are virtual time, passed in steps of 20.
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 1; }, 40000));
    EXPECT_TRUE(Offered(dlg)) << "recorded";
    Click(dlg, IDC_PLAY_START);
    ProcessEvents();
    EXPECT_FALSE(Offered(dlg)) << "playing";
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 2; }, 40000));
    EXPECT_TRUE(Offered(dlg)) << "finished";
  });
}

TEST_F(LatencyDlgTest, AMeasurementRunsToItsEndAndSaysWhatItFound) {
  Run([&](LatencyWindow& dlg) {
    EXPECT_TRUE(LatencyOfRecord(dlg).is_null()) << "none measured yet";
    ModalDriver driver;
    driver.Then([&](CDialog& box) {
      EXPECT_TRUE(Field(box, IDC_LATENCY_VERDICT).empty()) << "nothing but the instructions yet";
      Click(box, IDC_LATENCY_START);
      ProcessEvents();
      EXPECT_FALSE(Enabled(box, IDC_LATENCY_START));
      EXPECT_EQ(Field(box, IDC_LATENCY_VERDICT), LatencyRunningText().str());
      clock.WaitIdle();  // the engine thread has opened the devices
      EXPECT_TRUE(OutputOpen());
      // The start button coming on again is the sign that the measurement has ended.
      ASSERT_TRUE(
          RunWindowUntil([&] { return Enabled(box, IDC_LATENCY_START); }, kLatencyMeasurementMs));
      EXPECT_FALSE(OutputOpen());
      EXPECT_EQ(Field(box, IDC_LATENCY_VERDICT), LatencyOutcomeText(LatencyOutcome::kNoEcho).str());
      EXPECT_EQ(Field(box, IDC_LATENCY_PROBES), "0 / 10");
      // Walks the ids as numbers, so the figure fields must keep consecutive ids from the first to
      // the last.
      for (int id = IDC_LATENCY_PATH_MEAN; id <= IDC_LATENCY_TRIP_SD; ++id)
        EXPECT_EQ(Field(box, id), "") << id;
      EXPECT_EQ(Field(box, IDC_LATENCY_DRIFT), "");
      Click(box, IDCANCEL);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_LATENCY, 0);
    ProcessEvents();
    EXPECT_TRUE(driver.done());
    // The export's record holds it.
    const nlohmann::json latency = LatencyOfRecord(dlg);
    ASSERT_FALSE(latency.is_null());
    EXPECT_EQ(latency["outcome"], "noEcho");
    // All ten probes are listed in the record, although the dialog counted 0 of them as used.
    EXPECT_EQ(latency["probes"].size(), 10u);
  });
}

TEST_F(LatencyDlgTest, ClosingItMidwayCancelsTheMeasurement) {
  Run([&](LatencyWindow& dlg) {
    ModalDriver driver;
    driver.Then([&](CDialog& box) {
      Click(box, IDC_LATENCY_START);
      // The condition is never true, so this just lets 3000 ms of virtual time pass and leaves the
      // measurement under way.
      RunWindowUntil([] { return false; }, 3000);
      EXPECT_TRUE(OutputOpen());
      ui_test::PressKey(Qt::Key_Escape);
    });
    dlg.SendMessage(WM_SYSCOMMAND, IDM_LATENCY, 0);
    ProcessEvents();
    EXPECT_TRUE(driver.done());
    // Lets a little more virtual time pass before both devices are expected to be closed.
    clock.Advance(100);
    EXPECT_FALSE(card.IsOpen(SimDirection::kIn));
    EXPECT_FALSE(card.IsOpen(SimDirection::kOut));
    EXPECT_TRUE(LatencyOfRecord(dlg).is_null()) << "a cancelled measurement is none";
    EXPECT_TRUE(Offered(dlg));
  });
}

// A measurement with figures, as the fields show it.
TEST(LatencyView, ShowsEachFigureToATenthAndSaysWhatItCannotKnow) {
  LatencyRun run;
  run.outcome = LatencyOutcome::kMeasured;
  run.analysed = true;
  run.result.used = 9;
  run.result.soundPathKnown = true;
  // The order is min, mean, max, deviation: 119.96 and 120.04 both show as 120.0, while the
  // deviation keeps two decimals, 0.051 giving 0.05.
  run.result.soundPath = {119.96, 120.04, 120.13, 0.051};
  run.result.roundTrip = {178.94, 180.25, 181.3, 0.648};
  run.result.soundPathDriftPpm = -12.4;
  run.result.soundPathDriftErrorPpm = 3.6;
  LatencyView v = LatencyViewOf(run);
  EXPECT_EQ(v.soundPath.mean, "120.0");
  EXPECT_EQ(v.soundPath.min, "120.0");
  EXPECT_EQ(v.soundPath.max, "120.1");
  EXPECT_EQ(v.soundPath.sd, "0.05");
  // 180.25 lies exactly between two tenths and goes to the even one, 180.2.
  EXPECT_EQ(v.roundTrip.mean, "180.2");
  EXPECT_EQ(v.roundTrip.sd, "0.65");
  EXPECT_EQ(v.probes, "9 / 10");
  // Drift and its error are shown in whole numbers: -12.4 gives -12 and 3.6 gives 4.
  EXPECT_EQ(v.drift, "-12 ± 4");
  EXPECT_EQ(v.verdict, LatencyVerdict(run));

  run.result.soundPathKnown = false;
  v = LatencyViewOf(run);
  EXPECT_EQ(v.soundPath.mean, "不明");
  EXPECT_EQ(v.drift, "不明");
  EXPECT_EQ(v.roundTrip.mean, "180.2");
  // rfind from position 0 tests for a beginning: the usual verdict comes first, and a further line
  // follows it.
  EXPECT_EQ(v.verdict.str().rfind(LatencyVerdict(run).str() + "\r\n", 0), 0u);
  EXPECT_NE(v.verdict.str().find("不明"), std::string::npos);

  run.outcome = LatencyOutcome::kSoundLost;
  v = LatencyViewOf(run);
  // The result still holds 180.25, but an outcome other than a measured one leaves the figure
  // blank.
  EXPECT_EQ(v.roundTrip.mean, "");
  EXPECT_EQ(v.verdict, LatencyOutcomeText(LatencyOutcome::kSoundLost));
}

}  // namespace
