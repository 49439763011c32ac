// The timing details of a whole run through the main window on the
// simulated card: the window "タイミングの詳細" from the system menu and
// Ctrl+T, the line under the verdict, and the export's side files.
#include "ui/timing_details.h"

#include <QApplication>
#include <QImage>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/process_info_fixed.h"
#include "platform/testing/wall_clock_fixed.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/system_details.h"

namespace {

namespace fs = std::filesystem;
using ui_test::Click;
using ui_test::ProcessEvents;
using ui_test::TestMeterDlg;
using K = SimClockEvent::Kind;

// Looks the window up afresh among the visible top-level widgets, so a closed one gives null even
// if its widget still exists. Call it again after each step that may open or close the window.
QWidget* DetailsWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == QString::fromUtf8(kTimingDetailsTitle)) return w;
  }
  return nullptr;
}

// Binary mode keeps the "\r\n" line ends that the listing is searched for. A file that can't be
// opened reads as an empty string, so the export test asserts that its files exist first.
std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives each test a temporary folder of its own, a process whose program path lies in it and a
// clock that stands still. The export's files therefore land in m_dir under names known
// beforehand.
class TimingDetailsTest : public ui_test::MainWindowTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-details-XXXXXX").string();
    // mkdtemp replaces the six X's in place, so it needs the string's own writable buffer, and the
    // folder's real name is in `pattern` only after the call.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_process = std::make_unique<FixedProcessInfo>((m_dir / "orvenda").string());
    Installed<ProcessInfo>::Swap(m_process.get());
    Installed<WallClock>::Swap(&m_wallClock);
  }
  void TearDown() override {
    // Swap was given bare pointers to members of this fixture, so both are taken out again before
    // the members are destroyed.
    Installed<WallClock>::Swap(nullptr);
    Installed<ProcessInfo>::Swap(nullptr);
    fs::remove_all(m_dir);
  }

  // Waits for the beep's total to be exactly one, as Play waits for two, so a test calls Record
  // once and then Play. A failed ASSERT in here leaves only this helper; the test itself goes on.
  void Record(TestMeterDlg& dlg) {
    Click(dlg, IDOK);
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 1; }, 40000));
  }
  void Play(TestMeterDlg& dlg) {
    Click(dlg, IDC_PLAY_START);
    ASSERT_TRUE(RunWindowUntil([&] { return beep.calls().size() == 2; }, 40000));
  }
  void PressCtrlT(TestMeterDlg& dlg) {
    QWidget* w = ui_test::WidgetOf(&dlg);
    QApplication::setActiveWindow(w);  // the key goes to the active window
    // Lets the activation take effect before focusWidget() is read below. With no focused widget
    // the key goes to the dialog itself.
    ProcessEvents();
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : w, Qt::Key_T,
                    Qt::ControlModifier);
    ProcessEvents();
  }

  fs::path m_dir;
  std::unique_ptr<FixedProcessInfo> m_process;
  // The export's file names come from this time, with the parts after the year padded to two
  // digits: 9, 7 and 3 end the name as 090703.
  FixedWallClock m_wallClock{FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3)};
};

TEST_F(TimingDetailsTest, OpensAfterTheRecordingFromTheMenuAndTheKeyAndNeverBlocks) {
  Run([&](TestMeterDlg& dlg) {
    // Fetched once and asked again after the recording, so the greying has to change in this same
    // menu.
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    ASSERT_NE(menu, nullptr);
    // Before a recording has finished: greyed, and the key does nothing.
    EXPECT_TRUE(menu->GetMenuState(IDM_TIMINGDETAILS, MF_BYCOMMAND) & MF_GRAYED);
    PressCtrlT(dlg);
    EXPECT_EQ(DetailsWindow(), nullptr);

    Record(dlg);
    EXPECT_FALSE(menu->GetMenuState(IDM_TIMINGDETAILS, MF_BYCOMMAND) & MF_GRAYED);
    dlg.SendMessage(WM_SYSCOMMAND, IDM_TIMINGDETAILS, 0);
    ProcessEvents();
    QWidget* details = DetailsWindow();
    ASSERT_NE(details, nullptr);
    // The main dialog itself runs modally, so it stays the active modal widget only as long as the
    // details window isn't modal; a modal details window would take its place here.
    EXPECT_EQ(QApplication::activeModalWidget(), ui_test::WidgetOf(&dlg))
        << "the details window is not modal";
    // Escape closes it; Ctrl+T brings it back.
    QTest::keyClick(details, Qt::Key_Escape);
    ProcessEvents();
    EXPECT_EQ(DetailsWindow(), nullptr);
    PressCtrlT(dlg);
    ASSERT_NE(DetailsWindow(), nullptr);

    // The main window goes on while it is open: playback runs and ends.
    Play(dlg);
    EXPECT_TRUE(Enabled(dlg, IDC_EXPORT));
    EXPECT_NE(DetailsWindow(), nullptr);
  });
  EXPECT_EQ(DetailsWindow(), nullptr) << "it goes with the main window";
}

TEST_F(TimingDetailsTest, AStallIsSaidUnderTheVerdictAndNamedInTheDetails) {
  // Only the input stalls, which is why the playback's panel is expected to have no notes further
  // down.
  card.SetTiming(SimDirection::kIn, {500, 2, 7, {{K::kStall, 5000, 3000}}});
  Run([&](TestMeterDlg& dlg) {
    Record(dlg);
    Play(dlg);
    const std::string field = Field(dlg, IDC_VERDICT);
    const std::string verdict = dlg.m_strVerdict.str();
    // The field: the rating's own text, then one line of ours.
    const std::string shown = verdict.substr(0, verdict.find("\r\n\r\n") + 2);
    // `shown` ends after the first of the two line ends that close the rating's paragraph:
    // "A\r\n\r\nB" is found at 1 and cut to "A\r\n". Whatever the field holds after that is the
    // note.
    ASSERT_EQ(field.substr(0, shown.size()), shown);
    const std::string note = field.substr(shown.size());
    EXPECT_EQ(note, DisturbanceNote(dlg.Disturbances()).str() + "\r\n");
    EXPECT_EQ(verdict.find("乱れ"), std::string::npos) << "the report's verdict is the rating's";
    // And at once, in a box: what happened, and what it means for the rating.
    ASSERT_EQ(boxes.shown().size(), 1u);
    const std::string box = boxes.shown()[0].text;
    EXPECT_EQ(box.find("測定中に次のことが起きました。\n・録音: バッファ "), 0u) << box;
    // Only the first two digits are fixed, so 3000 and 3012 would both pass; the measured figure
    // need not equal the simulated stall exactly.
    EXPECT_NE(box.find(" の前で 30"), std::string::npos) << box;
    EXPECT_NE(box.find("今回の評価はサウンドカードのクロックではなく"), std::string::npos) << box;
    EXPECT_EQ(boxes.shown()[0].type, MB_OK | MB_ICONEXCLAMATION);

    // Built from the run's timing alone, this has the two measurements' panels. The machine's
    // panel is added by the dialog's TimingContent(), which the next test looks at.
    const ChartContent content = TimingDetailsContent(dlg.m_timing);
    ASSERT_EQ(content.panels.size(), 2u);
    const ChartPanel& rec = content.panels[0];
    ASSERT_EQ(rec.markSets[0].marks.size(), 1u);
    // One value for each interval: 1001 stamps have 1000 intervals between them.
    EXPECT_EQ(rec.values.size(), 1000u);
    ASSERT_FALSE(rec.notes.empty());
    EXPECT_NE(rec.notes[0].str().find("ms 途切れました。"), std::string::npos);
    EXPECT_NE(rec.notes[0].str().find("サウンドデバイスが応答していませんでした。"),
              std::string::npos);
    // The message after << is evaluated only when the expectation fails, that is, when there is a
    // note, so notes[0] is never read from an empty list.
    EXPECT_TRUE(content.panels[1].notes.empty()) << content.panels[1].notes[0].str();
    // The device row names the device as the main window's line does.
    for (std::size_t i = 0; i < 2; ++i) {
      const ChartPanel& panel = content.panels[i];
      const auto device = std::find_if(panel.table.begin(), panel.table.end(), [](const auto& row) {
        return row.first.str() == "デバイス";
      });
      ASSERT_NE(device, panel.table.end());
      const std::string line = (i == 0 ? dlg.m_strRecDevice : dlg.m_strPlayDevice).str();
      // Position 0 and the closing " (" make the whole name match; a name that is merely the start
      // of a longer one would fail.
      EXPECT_EQ(line.find("DEVICE NAME : " + device->second.str() + " ("), 0u) << line;
      const auto backend =
          std::find_if(panel.table.begin(), panel.table.end(),
                       [](const auto& row) { return row.first == "バックエンド"; });
      ASSERT_NE(backend, panel.table.end()) << "the window names who measured";
      EXPECT_EQ(backend->second, "sim");
    }
  });
}

// The machine's panel joins the two measurements once the playback is
// done: the run was watched from the record button to its end.
TEST_F(TimingDetailsTest, TheMachinesPanelComesWithTheRunsEnd) {
  Run([&](TestMeterDlg& dlg) {
    Record(dlg);
    EXPECT_EQ(dlg.TimingContent().panels.size(), 1u);
    EXPECT_TRUE(dlg.m_diagnosis.Running());
    Play(dlg);
    // Asserted without another wait: the watch must have ended by the time Play sees the second
    // beep.
    ASSERT_TRUE(dlg.m_diagnosis.Ended());
    const ChartContent content = dlg.TimingContent();
    ASSERT_EQ(content.panels.size(), 3u);
    const ChartPanel& system = content.panels[2];
    EXPECT_EQ(system.title, kSystemPanelTitle);
    EXPECT_FALSE(system.values.empty());  // the watch's course through the run
    EXPECT_FALSE(dlg.m_diagnosis.Findings().empty());
    // Five fixed rows and one for each finding, so three findings would make eight rows.
    EXPECT_EQ(system.table.size(), 5 + dlg.m_diagnosis.Findings().size());
  });
}

// Only a finished recording of this run is shown: once a new recording
// starts, the one before is gone and the new one is the capture thread's
// until it is done; one that fails leaves nothing to show.
TEST_F(TimingDetailsTest, ANewRecordingTakesTheDetailsAwayUntilItIsDone) {
  Run([&](TestMeterDlg& dlg) {
    CMenu* menu = dlg.GetSystemMenu(FALSE);
    Record(dlg);
    dlg.SendMessage(WM_SYSCOMMAND, IDM_TIMINGDETAILS, 0);
    ProcessEvents();
    ASSERT_NE(DetailsWindow(), nullptr);

    // A playback that fails lets the user record again.
    Click(dlg, IDC_PLAY_START);
    // Waits for some stamps, so that the fault hits a playback that is under way and not one still
    // starting.
    ASSERT_TRUE(RunWindowUntil([&] { return dlg.m_store.count >= 10; }, 30000));
    card.FailDevice(SimDirection::kOut);
    ASSERT_TRUE(RunWindowUntil([&] { return Enabled(dlg, IDOK); }, 2000));
    card.ClearFaults();

    Click(dlg, IDOK);
    // No events are handled in between: click() runs the button's handler before it returns, so
    // the window must already be gone by then.
    EXPECT_EQ(DetailsWindow(), nullptr) << "the first recording's details went with it";
    EXPECT_TRUE(menu->GetMenuState(IDM_TIMINGDETAILS, MF_BYCOMMAND) & MF_GRAYED);
    ASSERT_TRUE(RunWindowUntil([&] { return dlg.m_store.count >= 100; }, 30000));
    // Tries both ways in, the menu command and the key. PressCtrlT handles the pending events, so
    // a window opened by either would be seen below.
    dlg.SendMessage(WM_SYSCOMMAND, IDM_TIMINGDETAILS, 0);
    PressCtrlT(dlg);
    EXPECT_EQ(DetailsWindow(), nullptr) << "read while the capture thread writes them";

    card.FailDevice(SimDirection::kIn);
    ASSERT_TRUE(RunWindowUntil([&] { return Enabled(dlg, IDOK); }, 2000));
    dlg.SendMessage(WM_SYSCOMMAND, IDM_TIMINGDETAILS, 0);
    ProcessEvents();
    EXPECT_EQ(DetailsWindow(), nullptr) << "a failed recording has no details";
    EXPECT_TRUE(menu->GetMenuState(IDM_TIMINGDETAILS, MF_BYCOMMAND) & MF_GRAYED);
  });
}

TEST_F(TimingDetailsTest, ACleanRunAddsNothingUnderTheVerdict) {
  Run([&](TestMeterDlg& dlg) {
    Record(dlg);
    Play(dlg);
    const std::string verdict = dlg.m_strVerdict.str();
    // The substring keeps both line ends of the blank line: "A\r\n\r\nB" becomes "A\r\n\r\n", so
    // the field must be "A\r\n". An added note would make the field longer and fail this.
    EXPECT_EQ(Field(dlg, IDC_VERDICT) + "\r\n", verdict.substr(0, verdict.find("\r\n\r\n") + 4));
  });
}

TEST_F(TimingDetailsTest, TheExportWritesARecordThatValidatesAndAPictureBesideTheReport) {
  card.SetTiming(SimDirection::kIn, {500, 2, 7, {{K::kJump, 5000, 3000}}});
  Run([&](TestMeterDlg& dlg) {
    Record(dlg);
    Play(dlg);
    // Set before the click, so that a question asked during the export finds its answer waiting.
    boxes.Answer(IDNO);
    Click(dlg, IDC_EXPORT);
    ProcessEvents();
  });
  const fs::path txt = m_dir / "20241105090703.txt";
  const fs::path json = m_dir / "20241105090703.json";
  const fs::path png = m_dir / "20241105090703.png";
  ASSERT_TRUE(fs::exists(txt));
  ASSERT_TRUE(fs::exists(json));
  const std::string command =
      "python3 " ORVENDA_SOURCE_DIR "/tests/validate_report_json.py '" + json.string() + "'";
  // The result is 0 only if the shell found python3 and the script accepted the record, so these
  // tests need Python on the path.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;

  // The record's ms stamps are the listing's.
  const std::string listing = ReadBytes(txt);  // the stamp lines are ASCII
  const std::string record = ReadBytes(json);
  // Writes two lines to a file in m_dir: the stamps joined by spaces, then the xruns and the
  // longest burst's buffers. The slice [1:1001] leaves out entry 0 and takes 1 to 1000, the same
  // numbers as the listing's rows.
  const std::string check =
      "python3 -c 'import json,sys; r=json.load(open(sys.argv[1])); "
      "print(\" \".join(str(s) for s in r[\"recording\"][\"stampsMs\"][1:1001])); "
      "print(r[\"devices\"][\"input\"][\"xruns\"], "
      "r[\"recording\"][\"figures\"][\"longestBurst\"][\"buffers\"])' '" +
      json.string() + "' > '" + (m_dir / "stamps").string() + "'";
  ASSERT_EQ(std::system(check.c_str()), 0);
  std::ifstream stamps(m_dir / "stamps");
  std::string line;
  std::getline(stamps, line);
  std::string expected;
  // Walks the listing row by row from 0001. `at` points at the line end before a row, hence the +
  // 2. A row "0001 5020 20" gives index 1 and adds "5020"; the next stamp follows after a space.
  // It stops after row 1000, at a line that doesn't start with three numbers, or at the size
  // limit, which bounds the walk.
  for (std::size_t at = listing.find("\r\n0001");
       at != std::string::npos && expected.size() < 20000;) {
    long index = 0, stamp = 0, interval = 0;
    if (std::sscanf(listing.c_str() + at + 2, "%ld %ld %ld", &index, &stamp, &interval) != 3) break;
    expected += (expected.empty() ? "" : " ") + std::to_string(stamp);
    if (index == 1000) break;
    at = listing.find("\r\n", at + 2);
  }
  EXPECT_EQ(line, expected);
  // Reuses `line` for the script's second line, so this has to follow the comparison of the
  // stamps.
  std::getline(stamps, line);
  int xruns = 0, burst = 0;
  ASSERT_EQ(std::sscanf(line.c_str(), "%d %d", &xruns, &burst), 2) << line;
  EXPECT_GT(xruns, 0) << "the leap lost sound";
  EXPECT_GE(burst, 5) << "and the queued buffers came back together";
  EXPECT_NE(record.find("\"version\": \"2.0.1\""), std::string::npos);
  EXPECT_NE(record.find("\"backend\": \"sim\""), std::string::npos);

  const QImage picture(QString::fromStdString(png.string()));
  // QImage is null when the file is missing or can't be decoded, so this covers the picture's
  // existence as well, which isn't asserted above.
  ASSERT_FALSE(picture.isNull());
  EXPECT_GE(picture.width(), 800);
  EXPECT_GE(picture.height(), 600);
}

}  // namespace
