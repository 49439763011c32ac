// Where the window's export puts the report: beside the program where its
// folder can be written, else in Orvenda in the user's documents folder
// (the desktop's own name for it), and the question names that folder.
#include <sys/fsuid.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "audio/engine_messages.h"
#include "platform/testing/process_info_fixed.h"
#include "platform/testing/wall_clock_fixed.h"
#include "tests/ui/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using ui_test::MainWindowTest;
using ui_test::ProcessEvents;
using ui_test::TestMeterDlg;

constexpr char kReportName[] = "20241105090703.txt";

// The program in a folder of the test's choosing, and a home whose
// documents folder is ~/ドキュメント, as on a Japanese desktop.
class ExportFolderTest : public MainWindowTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-home-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_home = pattern;
    fs::create_directories(m_home / ".config");
    std::ofstream(m_home / ".config/user-dirs.dirs")
        << "XDG_DOCUMENTS_DIR=\"$HOME/ドキュメント\"\n";
    fs::create_directories(m_home / "bin");
    for (const char* name : {"HOME", "XDG_CONFIG_HOME"}) {
      const char* value = std::getenv(name);
      m_savedEnv.emplace_back(name, value ? value : "");
    }
    setenv("HOME", m_home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (m_home / ".config").c_str(), 1);
    boxes.Answer(IDNO);
  }
  void TearDown() override {
    for (const auto& [name, value] : m_savedEnv) setenv(name.c_str(), value.c_str(), 1);
    fs::permissions(m_home / "bin", fs::perms::owner_all);
    fs::remove_all(m_home);
  }

  // Exports once from a finished window whose program is `programPath`.
  void Export(const std::string& programPath) {
    FixedProcessInfo process(programPath);
    ScopedProcessInfo installed(process);
    Run([&](TestMeterDlg& dlg) {
      dlg.PostMessage(UWM_PLAY_DONE, 0, 0);  // Finished: the export button is on
      ProcessEvents();
      ui_test::Click(dlg, IDC_EXPORT);
    });
  }

  std::string Question() const { return boxes.shown().empty() ? "" : boxes.shown().back().text; }

  fs::path m_home;
  std::vector<std::pair<std::string, std::string>> m_savedEnv;
  FixedWallClock m_wallClock{FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3)};
  Installed<WallClock>::Scope m_scopedWallClock{m_wallClock};
};

TEST_F(ExportFolderTest, AWritableProgramFolderTakesTheReportAndIsNamedAsTheProgramsFolder) {
  Export((m_home / "bin/orvenda").string());
  EXPECT_TRUE(fs::exists(m_home / "bin" / kReportName));
  EXPECT_FALSE(fs::exists(m_home / "ドキュメント"));
  EXPECT_EQ(Question(), std::string("測定データを、Orvendaをインストールしたフォルダに ") +
                            kReportName +
                            " というファイル名で格納しました。\n"
                            "測定データをメールで送付していただけると助かります。\n"
                            "メール送信画面を開きますか？");
}

TEST_F(ExportFolderTest, AProgramFolderThatCannotTakeItSendsTheReportToTheDocuments) {
  const fs::path documents = m_home / "ドキュメント" / "Orvenda";
  for (const bool installed : {true, false}) {
    SCOPED_TRACE(installed ? "installed in /usr/bin" : "read-only program folder");
    std::string program = "/usr/bin/orvenda";
    const bool root = geteuid() == 0;
    if (!installed) {
      program = (m_home / "bin/orvenda").string();
      fs::permissions(m_home / "bin", fs::perms::owner_read | fs::perms::owner_exec);
      if (root) {  // root writes anywhere: export as the owner of an ordinary home would
        fs::permissions(m_home, fs::perms::all);
        setfsgid(65534);
        setfsuid(65534);
      }
    }
    boxes.Answer(IDNO);
    Export(program);
    if (!installed && root) {
      setfsuid(0);
      setfsgid(0);
    }
    const fs::path report = documents / kReportName;
    EXPECT_TRUE(fs::exists(report));
    ASSERT_FALSE(shell.calls().empty());
    EXPECT_EQ(shell.calls().back().file, report.string());  // the viewer shows that file
    EXPECT_EQ(Question(), "測定データを、フォルダ " + documents.string() + " に " + kReportName +
                              " というファイル名で格納しました。\n"
                              "測定データをメールで送付していただけると助かります。\n"
                              "メール送信画面を開きますか？");
    fs::remove_all(m_home / "ドキュメント");
  }
}

}  // namespace
