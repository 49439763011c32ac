// The main window after a measurement: the figures and the listing from the
// done handlers, the verdict, and the report export with the viewer, the
// question and the mail.
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QPushButton>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "analysis/disturbances.h"
#include "analysis/quality_rating.h"
#include "audio/engine_messages.h"
#include "platform/files/cfile.h"
#include "platform/files/codepage.h"
#include "platform/kernel/mm_timer.h"
#include "platform/testing/process_info_fixed.h"
#include "platform/testing/wall_clock_fixed.h"
#include "platform/window/cwinapp.h"
#include "tests/ui/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using ui_test::MainWindowTest;
using ui_test::ProcessEvents;
using ui_test::TestMeterDlg;

constexpr char kReportName[] = "20241105090703.txt";

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The export button must be on when it is pressed.
void ClickEnabled(CWnd& dlg, int id) {
  ASSERT_TRUE(dlg.GetDlgItem(id)->IsWindowEnabled());
  ui_test::Click(dlg, id);
}

// Stamps 20 ms apart from `first`, `shorter` of them 19 ms.
void FillStamps(MeasurementStore& store, int count, DWORD first, int shorter) {
  store.count = count;
  store.stamps[0] = first;
  for (int i = 1; i < count; ++i) store.stamps[i] = store.stamps[i - 1] + (i <= shorter ? 19 : 20);
}

std::string Line(const char* format, int i, DWORD stamp, DWORD interval) {
  char line[64];
  std::snprintf(line, sizeof line, format, i, static_cast<int>(stamp), static_cast<int>(interval));
  return line;
}

// The machine details typed at the start and the program's folder, both
// of the test's choosing.
class ReportWindowTest : public MainWindowTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-export-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    m_process = std::make_unique<FixedProcessInfo>((m_dir / "orvenda").string());
    Installed<ProcessInfo>::Swap(m_process.get());
    Installed<WallClock>::Swap(&m_wallClock);
    // The documents folder, where a report goes that the program's folder
    // cannot take, is in the test's folder too: ~/Documents.
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      m_savedEnv.emplace_back(name, value ? value : "");
    }
    setenv("HOME", m_dir.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_dir / ".config").c_str(), 1);
    setup.maker = "オルベンダ\xF0\x9F\x8E\xB5";  // the last cannot be written in the report
    setup.model = "ノートＸ";
    setup.modelNumber = "NX-100";
  }
  void TearDown() override {
    for (const auto& [name, value] : m_savedEnv) setenv(name.c_str(), value.c_str(), 1);
    Installed<WallClock>::Swap(nullptr);
    Installed<ProcessInfo>::Swap(nullptr);
    fs::permissions(m_dir, fs::perms::owner_all);
    fs::remove_all(m_dir);
  }

  // A recording of 19960 ms and a playback that ended after 700 intervals:
  // a run cut short, which the window says in a box of its own.
  void Measure(TestMeterDlg& dlg) {
    FillStamps(dlg.m_store, 1001, 1000, 40);
    dlg.PostMessage(UWM_RECORD_DONE, 0, 0);
    ProcessEvents();
    std::memset(dlg.m_store.stamps, 0, sizeof dlg.m_store.stamps);  // as the play button does
    FillStamps(dlg.m_store, 701, 0x7FFFFF00u, 0);
    const std::size_t before = boxes.shown().size();
    dlg.PostMessage(UWM_PLAY_DONE, 0, 0);
    ProcessEvents();
    ASSERT_EQ(boxes.shown().size(), before + 1);
    EXPECT_NE(boxes.shown().back().text.find("700 回で測定が打ち切られました"), std::string::npos)
        << boxes.shown().back().text;
  }

  // The report after `exports` exports, as UTF-8, written independently of
  // the program's listing and summary code.
  std::string ExpectedReport(const TestMeterDlg& dlg, int exports) {
    std::string text = "Orvenda V2.0.1\r\n\r\n録音測定データ\r\n";
    DWORD stamp = 1000;
    for (int i = 1; i <= 1000; ++i) {
      const DWORD interval = i <= 40 ? 19 : 20;
      stamp += interval;
      text += Line("%04d   %08d   %03d\r\n", i, stamp, interval);
    }
    text += "ゆらぎ度(標準偏差) = 0.195959\r\n\r\n";
    text += "\r\n再生測定データ\r\n";
    stamp = 0x7FFFFF00u;
    for (int i = 1; i <= 700; ++i) {
      stamp += 20;
      text += Line("%04d   %010d   %03d\r\n", i, stamp, 20);
    }
    for (int k = 0; k < exports; ++k) text += "\r\n";
    text +=
        "レベル８    (レベル１０～０の１１段階）\r\n"
        "まあまあですね。\r\n"
        "でも、このパソコンのサウンドカードはマイク入力でややクロックがずれているようです。\r\n"
        "相手側でたまに音トビする可能性があります。\r\n"
        "ただ、録音周期のゆらぎは小さく、好ましいです。\r\n"
        "\r\n"
        "パソコンメーカ： オルベンダ\xF0\x9F\x8E\xB5\r\n"
        "機種名        ： ノートＸ\r\n"
        "モデル名      ： NX-100\r\n";
    text += "録音デバイス  ： " + dlg.m_strRecDevice.str() + "\r\n";
    text += "再生デバイス  ： " + dlg.m_strPlayDevice.str() + "\r\n";
    text += "\r\nREC  = 19.959999 ms, 0.200000 ％\r\nPLAY = 20.000000 ms, 0.000000 ％";
    return text;
  }

  fs::path m_dir;
  std::unique_ptr<FixedProcessInfo> m_process;
  FixedWallClock m_wallClock{FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3)};
  std::vector<std::pair<std::string, std::string>> m_savedEnv;
};

TEST_F(ReportWindowTest, DoneHandlersShowTheFiguresTheListingAndTheVerdict) {
  Run([&](TestMeterDlg& dlg) {
    Measure(dlg);
    EXPECT_EQ(Field(dlg, IDC_REC_TOTAL), "19960");
    EXPECT_EQ(Field(dlg, IDC_REC_COUNT), "1000");
    EXPECT_EQ(Field(dlg, IDC_REC_AVERAGE), "19.96");
    EXPECT_EQ(Field(dlg, IDC_REC_ERROR), "0.2");
    EXPECT_EQ(Field(dlg, IDC_REC_JITTER), "0.195959");
    EXPECT_EQ(Field(dlg, IDC_PLAY_TOTAL), "14000");
    EXPECT_EQ(Field(dlg, IDC_PLAY_COUNT), "700");
    EXPECT_EQ(Field(dlg, IDC_PLAY_AVERAGE), "20");
    EXPECT_EQ(Field(dlg, IDC_PLAY_ERROR), "0");
    EXPECT_EQ(dlg.m_fRecError, 0.2f);

    // The listing is the report without the export's empty line and the
    // verdict.
    const std::string expected = ExpectedReport(dlg, 0);
    const std::string listing = expected.substr(0, expected.find("レベル８"));
    EXPECT_EQ(dlg.m_strReport.str(), listing);
    EXPECT_EQ(Field(dlg, IDC_REPORT), listing);

    // The field shows the verdict and the line of a run cut short; the
    // member carries the verdict alone and the details.
    const std::string verdict = VerdictText(0.2f, 0.0f, 0.195959f).str();
    EXPECT_EQ(Field(dlg, IDC_VERDICT),
              verdict + DisturbanceNote(dlg.Disturbances()).str() + "\r\n");
    EXPECT_EQ(dlg.m_strVerdict.str(),
              expected.substr(expected.find("レベル８"),
                              expected.find("\r\nREC  =") - expected.find("レベル８")));
    EXPECT_EQ(dlg.m_strVerdict.str().find(verdict + "\r\nパソコンメーカ： "), 0u);
  });
}

TEST_F(ReportWindowTest, APlaybackWithNothingStoredIsStillRated) {
  Run([&](TestMeterDlg& dlg) {
    dlg.m_store.count = 0;
    dlg.PostMessage(UWM_PLAY_DONE, 0, 0);
    ProcessEvents();
    EXPECT_EQ(Field(dlg, IDC_REPORT), "");
    EXPECT_EQ(Field(dlg, IDC_VERDICT), VerdictText(0.0f, 0.0f, 0.0f).str());
  });
}

TEST_F(ReportWindowTest, ExportWritesTheReportShowsItAndOffersTheMail) {
  Run([&](TestMeterDlg& dlg) {
    Measure(dlg);
    const fs::path first = m_dir / kReportName;
    boxes.Answer(IDYES);
    const DWORD before = timeGetTime();
    ClickEnabled(dlg, IDC_EXPORT);

    const std::string bytes = ReadBytes(first);
    EXPECT_EQ(bytes, Utf8ToCp932(ExpectedReport(dlg, 1)));
    EXPECT_EQ(bytes.substr(bytes.size() - 11), "0.000000 \x81\x93");  // no line end after it
    EXPECT_NE(bytes.find("\x83\x49\x83\x8B\x83\x78\x83\x93\x83\x5F?\r\n"), std::string::npos);

    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[0].owner, dlg.m_hWnd);
    EXPECT_EQ(shell.calls()[0].verb, "open");
    EXPECT_EQ(shell.calls()[0].file, first.string());
    EXPECT_EQ(shell.calls()[0].parameters, "");
    EXPECT_EQ(shell.calls()[0].directory, "");
    EXPECT_EQ(shell.calls()[0].show, SW_SHOWNORMAL);
    EXPECT_EQ(shell.calls()[1].verb, "open");
    EXPECT_EQ(shell.calls()[1].file, std::string("mailto:support@orvenda.test"));
    EXPECT_EQ(shell.calls()[1].show, SW_SHOWNORMAL);
    EXPECT_EQ(timeGetTime() - before, 3000u);  // the pause before the question

    ASSERT_EQ(boxes.shown().size(), 2u);  // the run cut short, then the question
    EXPECT_EQ(boxes.shown()[1].owner, dlg.m_hWnd);
    EXPECT_EQ(boxes.shown()[1].caption, "ファイル出力");
    EXPECT_EQ(boxes.shown()[1].type, MB_YESNO);
    EXPECT_EQ(boxes.shown()[1].text,
              "測定データを、Orvendaをインストールしたフォルダに 20241105090703.txt "
              "というファイル名で格納しました。\n"
              "(\xF0\x9F\x8E\xB5 はレポートの文字コード (Shift_JIS) にないため、「?」として書き出し"
              "ました)\n"
              "測定データをメールで送付していただけると助かります。\n"
              "メール送信画面を開きますか？");
    EXPECT_TRUE(Enabled(dlg, IDC_EXPORT));

    // Again a second later, answered No: one more empty line, no mail.
    m_wallClock.Set(m_wallClock.Now() + 1);
    boxes.Answer(IDNO);
    ClickEnabled(dlg, IDC_EXPORT);
    EXPECT_EQ(ReadBytes(m_dir / "20241105090704.txt"), Utf8ToCp932(ExpectedReport(dlg, 2)));
    EXPECT_EQ(ReadBytes(first), bytes);
    ASSERT_EQ(shell.calls().size(), 3u);
    EXPECT_EQ(shell.calls()[2].file, (m_dir / "20241105090704.txt").string());
    ASSERT_EQ(boxes.shown().size(), 3u);
    EXPECT_NE(boxes.shown()[2].text.find(" 20241105090704.txt "), std::string::npos);
    // The listing field was never refreshed by the exports.
    EXPECT_EQ(Field(dlg, IDC_REPORT) + "\r\n\r\n", dlg.m_strReport.str());
  });
}

TEST_F(ReportWindowTest, WhenNoViewerCouldBeStartedTheQuestionComesAtOnce) {
  shell.SetResult(2);  // the desktop's opener could not be started
  Run([&](TestMeterDlg& dlg) {
    Measure(dlg);
    boxes.Answer(IDNO);
    const DWORD before = timeGetTime();
    ClickEnabled(dlg, IDC_EXPORT);
    EXPECT_TRUE(fs::exists(m_dir / kReportName));
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(timeGetTime() - before, 0u) << "nothing to wait for";
    EXPECT_EQ(boxes.shown().size(), 2u);  // the run cut short, then the question
  });
}

TEST_F(ReportWindowTest, JapaneseDeviceNamesAreShownAndReportedWhole) {
  // 17 characters in 47 bytes; and 31 characters, one of them beyond code
  // page 932, then more that the name's limit cuts off.
  const std::string in = "内部オーディオ アナログ ステレオ";
  std::string out = "ヘッドホン🎧";
  for (int i = 0; i < 25; ++i) out += "Ｘ";
  card.SetDevices(SimDirection::kIn, {{in, 0x0105}});
  card.SetDevices(SimDirection::kOut, {{out + "ＹＺ", 0x0100}});
  Run([&](TestMeterDlg& dlg) {
    EXPECT_EQ(Field(dlg, IDC_REC_DEVICE), "DEVICE NAME : " + in + " (1.5)");
    EXPECT_EQ(Field(dlg, IDC_PLAY_DEVICE), "DEVICE NAME : " + out + " (1.0)");
    Measure(dlg);
    boxes.Answer(IDNO);
    ClickEnabled(dlg, IDC_EXPORT);
    const std::string bytes = ReadBytes(m_dir / kReportName);
    EXPECT_NE(bytes.find(Utf8ToCp932("録音デバイス  ： DEVICE NAME : " + in + " (1.5)\r\n")),
              std::string::npos);
    std::string outInReport = out;
    outInReport.replace(outInReport.find("🎧"), 4, "?");
    EXPECT_NE(
        bytes.find(Utf8ToCp932("再生デバイス  ： DEVICE NAME : " + outInReport + " (1.0)\r\n")),
        std::string::npos);
  });
}

TEST_F(ReportWindowTest, AReportThatCannotBeWrittenGivesTheErrorBoxAndNoQuestion) {
  struct Case {
    const char* name;
    std::function<void()> arrange;
    std::function<void()> undo;
    fs::path path;  // the file the error names
  };
  std::unique_ptr<ScopedDiskSpace> disk;
  const bool root = geteuid() == 0;
  const Case cases[] = {
      {"folder without write permission",
       [&] {
         fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec |
                                    fs::perms::group_read | fs::perms::group_exec |
                                    fs::perms::others_read | fs::perms::others_exec);
         // Root may write anywhere: check as an ordinary user would. The
         // file-system user id is this thread's own.
         if (root) {
           setfsgid(65534);
           setfsuid(65534);
         }
       },
       [&] {
         if (root) {
           setfsuid(0);
           setfsgid(0);
         }
         fs::permissions(m_dir, fs::perms::owner_all);
       },
       // Nor can the documents folder (in the same home) be made: the
       // error names it, where the report was meant to go.
       m_dir / "Documents/Orvenda" / kReportName},
      {"disk full after 8192 bytes", [&] { disk = std::make_unique<ScopedDiskSpace>(8192); },
       [&] { disk.reset(); }, m_dir / kReportName},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t boxesBefore = boxes.shown().size();
    const size_t callsBefore = shell.calls().size();
    Run([&](TestMeterDlg& dlg) {
      Measure(dlg);
      const std::string listing = dlg.m_strReport.str();
      c.arrange();
      const DWORD before = timeGetTime();
      ClickEnabled(dlg, IDC_EXPORT);
      c.undo();
      ASSERT_EQ(boxes.shown().size(), boxesBefore + 2);  // the run cut short, the error
      const auto& box = boxes.shown().back();
      EXPECT_EQ(box.type & MB_ICONMASK, MB_ICONSTOP);
      EXPECT_EQ(box.caption, AfxGetAppName());
      EXPECT_NE(box.text.find(c.path.string()), std::string::npos) << box.text;
      EXPECT_EQ(shell.calls().size(), callsBefore);  // no viewer, no mail
      EXPECT_EQ(timeGetTime() - before, 0u);         // no pause
      EXPECT_EQ(dlg.m_strReport.str(), listing + "\r\n");
      EXPECT_TRUE(dlg.IsWindowVisible());  // the program goes on
    });
    // Nothing is left in the folder, not even a temporary file.
    EXPECT_TRUE(fs::is_empty(m_dir));
  }
}

// Another copy of the program wrote a report in the same second: its file
// keeps its bytes, this export takes the next free name and says so, and
// this window's next export of the same second replaces its own file.
TEST_F(ReportWindowTest, AnotherCopysReportOfTheSameSecondIsKept) {
  Run([&](TestMeterDlg& dlg) {
    Measure(dlg);
    const fs::path theirs = m_dir / kReportName;
    std::ofstream(theirs, std::ios::binary) << "another copy's report";
    const fs::path mine = m_dir / "20241105090703-2.txt";
    boxes.Answer(IDNO);
    ClickEnabled(dlg, IDC_EXPORT);
    EXPECT_EQ(ReadBytes(theirs), "another copy's report");
    EXPECT_EQ(ReadBytes(mine), Utf8ToCp932(ExpectedReport(dlg, 1)));
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].file, mine.string());
    ASSERT_EQ(boxes.shown().size(), 2u);
    EXPECT_NE(boxes.shown()[1].text.find(" 20241105090703-2.txt "), std::string::npos)
        << boxes.shown()[1].text;

    boxes.Answer(IDNO);
    ClickEnabled(dlg, IDC_EXPORT);  // the same second again
    EXPECT_EQ(ReadBytes(theirs), "another copy's report");
    EXPECT_EQ(ReadBytes(mine), Utf8ToCp932(ExpectedReport(dlg, 2)));
    ASSERT_EQ(shell.calls().size(), 2u);
    EXPECT_EQ(shell.calls()[1].file, mine.string());
    // Two reports, and the records beside this window's own.
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(m_dir))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{kReportName, "20241105090703-2.txt",
                                            "20241105090703-2.json", "20241105090703-2.png"}));
  });
}

// The three files of an export share one free name: another copy's
// NAME.json and NAME.png (without a report of theirs) keep their bytes, this
// export takes NAME-2 for all three, and its next export of the same second
// replaces its own three whole.
TEST_F(ReportWindowTest, AnotherCopysSideFilesOfTheSameNameAreKept) {
  Run([&](TestMeterDlg& dlg) {
    Measure(dlg);
    std::ofstream(m_dir / "20241105090703.json", std::ios::binary) << "another copy's record";
    std::ofstream(m_dir / "20241105090703.png", std::ios::binary) << "another copy's picture";
    boxes.Answer(IDNO);
    ClickEnabled(dlg, IDC_EXPORT);
    const fs::path mine = m_dir / "20241105090703-2.txt";
    EXPECT_EQ(ReadBytes(mine), Utf8ToCp932(ExpectedReport(dlg, 1)));
    EXPECT_NE(boxes.shown().back().text.find(" 20241105090703-2.txt "), std::string::npos);
    const std::string record = ReadBytes(m_dir / "20241105090703-2.json");
    EXPECT_NE(record.find("\"reportFile\": \"20241105090703-2.txt\""), std::string::npos);
    EXPECT_EQ(ReadBytes(m_dir / "20241105090703-2.png").substr(1, 3), "PNG");

    boxes.Answer(IDNO);
    ClickEnabled(dlg, IDC_EXPORT);  // the same second again
    EXPECT_EQ(ReadBytes(mine), Utf8ToCp932(ExpectedReport(dlg, 2)));
    EXPECT_EQ(ReadBytes(m_dir / "20241105090703.json"), "another copy's record");
    EXPECT_EQ(ReadBytes(m_dir / "20241105090703.png"), "another copy's picture");
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(m_dir))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, (std::set<std::string>{"20241105090703.json", "20241105090703.png",
                                            "20241105090703-2.txt", "20241105090703-2.json",
                                            "20241105090703-2.png"}));
  });
}

// A disk with room for the report but not for its side files: the report
// is written, neither side file is left at all (not even in part, nor a
// temporary file), a box names both, and the export goes on to the viewer
// and the question.
TEST_F(ReportWindowTest, ASideFileThatCannotBeWrittenIsLeftOutWholeAndSaid) {
  Run([&](TestMeterDlg& dlg) {
    Measure(dlg);
    const std::string report = Utf8ToCp932(ExpectedReport(dlg, 1));
    const std::size_t before = boxes.shown().size();
    {
      ScopedDiskSpace disk(static_cast<std::int64_t>(report.size()) + 100);
      boxes.Answer(IDOK);
      boxes.Answer(IDNO);
      ClickEnabled(dlg, IDC_EXPORT);
    }
    EXPECT_EQ(ReadBytes(m_dir / kReportName), report);
    std::set<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(m_dir))
      names.insert(e.path().filename().string());
    EXPECT_EQ(names, std::set<std::string>{kReportName});
    ASSERT_EQ(boxes.shown().size(), before + 2);  // the side files, then the question
    const std::string said = boxes.shown()[before].text;
    EXPECT_EQ(said.find("レポートは書き出しましたが、次の付属ファイルを書き出せませんでした。"), 0u)
        << said;
    EXPECT_NE(said.find((m_dir / "20241105090703.json").string()), std::string::npos) << said;
    EXPECT_NE(said.find((m_dir / "20241105090703.png").string()), std::string::npos) << said;
    EXPECT_EQ(boxes.shown()[before + 1].caption, "ファイル出力");
    ASSERT_EQ(shell.calls().size(), 1u);
    EXPECT_EQ(shell.calls()[0].file, (m_dir / kReportName).string());
  });
}

}  // namespace
