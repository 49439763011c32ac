// A measurement without a window: the real main window driving itself
// (app/measure_dlg.h) on the simulated sound card and the virtual clock.
#include <unistd.h>

#include <QTimer>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "analysis/disturbances.h"
#include "analysis/report_file.h"
#include "app/measure_dlg.h"
#include "platform/files/codepage.h"
#include "platform/testing/wall_clock_fixed.h"
#include "tests/ui/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using Phase = MeasureObserver::Phase;

class RecordedProgress final : public MeasureObserver {
 public:
  void Progress(Phase phase, long count) override {
    calls.emplace_back(phase, count);
    if (phase == Phase::kExport) exportAt = timeGetTime();
    if (atExport && phase == Phase::kExport) atExport();
  }
  std::vector<std::pair<Phase, long>> calls;
  DWORD exportAt = 0;              // when the export began, on the clock
  std::function<void()> atExport;  // just before the export button
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class MeasureTest : public ui_test::MainWindowTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-measure-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    setup.reportFolder = m_dir.string();
  }
  void TearDown() override { fs::remove_all(m_dir); }

  // Runs the driver until it ends itself, moving virtual time on by 20 ms
  // whenever the window has nothing to do; `during` runs before each step.
  // Returns DoModal's result.
  INT_PTR Measure(CMeasureDlg& dlg, const std::function<void()>& during = {}) {
    QTimer ticker;
    DWORD steps = 0;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
      if (during) during();
      if (++steps > 10000) {  // 200 s of virtual time: it would never end
        ADD_FAILURE() << "the measurement did not end";
        dlg.EndDialog(0);
        return;
      }
      clock.Advance(20);
    });
    ticker.start(0);
    return dlg.DoModal();
  }

  fs::path m_dir;
  FixedWallClock m_wallClock{FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3)};
  Installed<WallClock>::Scope m_scopedWallClock{m_wallClock};
};

TEST_F(MeasureTest, AWholeRunRecordsPlaysAndWritesTheWindowsReport) {
  RecordedProgress progress;
  CMeasureDlg dlg(setup, &progress);
  EXPECT_EQ(Measure(dlg), CMeasureDlg::kWhole);

  // Each phase starts at 0 and counts up to its end, in order.
  ASSERT_FALSE(progress.calls.empty());
  EXPECT_EQ(progress.calls.front(), std::make_pair(Phase::kRecording, 0L));
  EXPECT_EQ(progress.calls.back(), std::make_pair(Phase::kExport, 0L));
  long last = -1;
  Phase phase = Phase::kRecording;
  for (const auto& [p, count] : progress.calls) {
    if (p != phase) {
      EXPECT_EQ(count, 0);
      EXPECT_GT(static_cast<int>(p), static_cast<int>(phase));
      phase = p;
    } else if (count != 0) {
      EXPECT_GT(count, last);
    }
    last = count;
  }
  EXPECT_EQ(std::count(progress.calls.begin(), progress.calls.end(),
                       std::make_pair(Phase::kRecording, 1001L)),
            1);

  // The window's own report, in the folder given, written by its export.
  const fs::path report = m_dir / "20241105090703.txt";
  EXPECT_EQ(dlg.ReportPath().str(), report.string());
  const std::string text =
      dlg.m_strReport.str() + dlg.Verdict().str() +
      ReportSummary(dlg.m_fRecAverage, dlg.m_fRecError, dlg.m_fPlayAverage, dlg.m_fPlayError).str();
  EXPECT_EQ(ReadBytes(report), Utf8ToCp932(text));
  EXPECT_EQ(text.rfind("Orvenda V" ORVENDA_VERSION "\r\n\r\n録音測定データ\r\n", 0), 0u);
  EXPECT_EQ(dlg.m_nRecCount, 1000);
  EXPECT_NE(dlg.Verdict().str().find("パソコンメーカ： オルベンダ電機\r\n"), std::string::npos);

  // Nothing opened, nothing asked: no viewer, no mail, no box.
  EXPECT_TRUE(shell.calls().empty());
  EXPECT_TRUE(boxes.shown().empty());
  // And nothing waited for: the window's pause for a viewer is not made.
  EXPECT_LT(timeGetTime() - progress.exportAt, 100u);
}

TEST_F(MeasureTest, AMissingOrFailingDeviceEndsTheRunAsFailed) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void(const RecordedProgress&)> during;  // each step
    CMeasureDlg::Outcome outcome;
    bool recorded;     // whether any buffer was recorded
    const char* said;  // on standard error ("" nothing asked)
  };
  constexpr char kFailed[] = "サウンドデバイスが応答しなくなったため、測定を中止しました。";
  const Case cases[] = {
      {"no input device", [&] { card.SetDevices(SimDirection::kIn, {}); }, nullptr,
       CMeasureDlg::kNoDevice, false, ""},
      {"no output device", [&] { card.SetDevices(SimDirection::kOut, {}); }, nullptr,
       CMeasureDlg::kNoDevice, false, ""},
      {"input held by another program",
       [&] { card.FailCall(WaveCall::kInOpen, MMSYSERR_ALLOCATED); }, nullptr,
       CMeasureDlg::kDeviceStopped, false, ""},
      {"input device lost mid-run", nullptr,
       [&](const RecordedProgress& p) {
         if (p.calls.size() == 300) card.FailDevice(SimDirection::kIn);
       },
       CMeasureDlg::kDeviceStopped, true, kFailed},
      {"output device lost mid-run", nullptr,
       [&](const RecordedProgress& p) {
         if (!p.calls.empty() && p.calls.back() == std::make_pair(Phase::kPlayback, 300L)) {
           card.FailDevice(SimDirection::kOut);
         }
       },
       CMeasureDlg::kDeviceStopped, true, kFailed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    card.ClearFaults();
    card.SetDevices(SimDirection::kIn, {{"Simulated input", 0x0100}});
    card.SetDevices(SimDirection::kOut, {{"Simulated output", 0x0100}});
    if (c.arrange) c.arrange();
    RecordedProgress progress;
    CMeasureDlg dlg(setup, &progress);
    const DWORD start = timeGetTime();
    EXPECT_EQ(Measure(dlg,
                      [&] {
                        if (c.during) c.during(progress);
                      }),
              c.outcome);
    if (c.outcome == CMeasureDlg::kNoDevice) {
      EXPECT_LT(timeGetTime() - start, 100u);
    }
    EXPECT_EQ(progress.calls.size() > 1, c.recorded);
    EXPECT_TRUE(fs::is_empty(m_dir));
  }
}

TEST_F(MeasureTest, AReportThatCannotBeWrittenIsSaidAndEndsTheRunAsNotWritten) {
  setup.reportFolder = (m_dir / "missing").string();
  RecordedProgress progress;
  CMeasureDlg dlg(setup, &progress);
  testing::internal::CaptureStderr();
  const INT_PTR outcome = Measure(dlg);
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(outcome, CMeasureDlg::kNotWritten);
  EXPECT_NE(err.find((m_dir / "missing" / "20241105090703.txt").string()), std::string::npos)
      << err;
  EXPECT_TRUE(boxes.shown().empty());
}

// Room for the report but not for the record and the picture beside it:
// the run ends as not written, as a report that could not be, and the
// error goes to standard error.
TEST_F(MeasureTest, ASideFileThatCannotBeWrittenEndsTheRunAsNotWritten) {
  RecordedProgress progress;
  CMeasureDlg dlg(setup, &progress);
  std::unique_ptr<ScopedDiskSpace> disk;
  progress.atExport = [&] {
    const std::string report = Utf8ToCp932(
        (dlg.m_strReport + "\r\n" + dlg.Verdict() +
         ReportSummary(dlg.m_fRecAverage, dlg.m_fRecError, dlg.m_fPlayAverage, dlg.m_fPlayError))
            .str());
    disk = std::make_unique<ScopedDiskSpace>(static_cast<std::int64_t>(report.size()) + 100);
  };
  testing::internal::CaptureStderr();
  const INT_PTR outcome = Measure(dlg);
  const std::string err = testing::internal::GetCapturedStderr();
  disk.reset();
  EXPECT_EQ(outcome, CMeasureDlg::kNotWritten);
  EXPECT_FALSE(dlg.ReportPath().IsEmpty()) << "the report itself was written";
  EXPECT_FALSE(dlg.SideFilesWritten());
  EXPECT_NE(err.find((m_dir / "20241105090703.json").string()), std::string::npos) << err;
  EXPECT_FALSE(fs::exists(m_dir / "20241105090703.json"));
  EXPECT_FALSE(fs::exists(m_dir / "20241105090703.png"));
}

// The output's clock leaps ahead after the 500th buffer: the buffers due in
// between come back at once, and the stall rule ends the playback early.
// The run is whole and written, and it knows it was cut short (the command
// line ends it with status 4).
TEST_F(MeasureTest, APlaybackCutShortByTheStallRuleIsADisturbedRun) {
  card.SetTiming(SimDirection::kOut, {0, 0, 1, {{SimClockEvent::Kind::kJump, 12000, 2000}}});
  RecordedProgress progress;
  CMeasureDlg dlg(setup, &progress);
  EXPECT_EQ(Measure(dlg), CMeasureDlg::kWhole);
  EXPECT_LT(dlg.m_nPlayCount, 1000);
  const auto cut =
      std::find_if(dlg.Disturbances().begin(), dlg.Disturbances().end(),
                   [](const Disturbance& d) { return d.kind == DisturbanceKind::kCutShort; });
  ASSERT_NE(cut, dlg.Disturbances().end());
  EXPECT_EQ(cut->index, dlg.m_nPlayCount);
  EXPECT_FALSE(cut->recording);
  EXPECT_NE(ReadBytes(m_dir / "20241105090703.json").find("\"kind\": \"cutShort\""),
            std::string::npos);
  EXPECT_TRUE(boxes.shown().empty()) << "the command line says it in its own output";
}

}  // namespace
