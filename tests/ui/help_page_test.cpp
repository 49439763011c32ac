// The help page: the copy that comes with the program, found from the
// program's folder in a build tree and once installed, else the page's
// address; F1 in the details dialog and in the main window, and the
// button "ヘルプとお願い", open it.
#include "app/help_page.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/addresses.h"
#include "app/meter_app.h"
#include "platform/testing/process_info_fixed.h"
#include "tests/ui/main_window_fixture.h"

namespace {

namespace fs = std::filesystem;
using ui_test::Click;
using ui_test::ModalDriver;

class HelpPageTest : public ui_test::MainWindowTest {
 protected:
  // The program runs from bin/ of a made-up install.
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-help-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_root = pattern;
    fs::create_directories(m_root / "bin");
    m_program = std::make_unique<FixedProcessInfo>((m_root / "bin" / "orvenda").string());
    m_useProgram = std::make_unique<ScopedProcessInfo>(*m_program);
  }
  void TearDown() override {
    m_useProgram.reset();
    fs::remove_all(m_root);
  }

  // A page at `place` of the install.
  fs::path Page(const char* place) {
    const fs::path page = m_root / place;
    fs::create_directories(page.parent_path());
    std::ofstream(page) << "<html></html>\n";
    return page;
  }

  fs::path m_root;
  std::unique_ptr<FixedProcessInfo> m_program;
  std::unique_ptr<ScopedProcessInfo> m_useProgram;
};

TEST_F(HelpPageTest, TheCopyBesideTheProgramThenTheInstalledOneThenTheAddress) {
  EXPECT_EQ(HelpPageAddress().str(), HelpPageUrl) << "no copy: the page's address";

  const fs::path installed = Page("share/doc/orvenda/help/index.html");
  EXPECT_EQ(std::string(HelpPageInstalled), "../share/doc/orvenda/help/index.html");
  EXPECT_EQ(HelpPageAddress().str(), installed.string());

  const fs::path built = Page("bin/help/index.html");
  EXPECT_EQ(HelpPageAddress().str(), built.string()) << "the build tree's copy first";

  fs::remove(built);
  fs::create_directories(built);  // a folder of that name is no page
  EXPECT_EQ(HelpPageAddress().str(), installed.string());
}

TEST_F(HelpPageTest, F1AndTheButtonOpenTheCopyThatComesWithTheProgram) {
  const fs::path page = Page("bin/help/index.html");
  // What the application hands the window, as it runs it.
  setup = theApp.WindowSetup();
  EXPECT_EQ(setup.helpPageUrl.str(), page.string());
  EXPECT_EQ(setup.supportMailAddress.str(), SupportMailAddress);
  Run([&](ui_test::TestMeterDlg& dlg) {
    Click(dlg, IDC_HELP_PAGE);
    ui_test::PressKey(Qt::Key_F1);
    ASSERT_EQ(shell.calls().size(), 2u);
    for (const RecordingShell::Call& call : shell.calls()) {
      EXPECT_EQ(call.verb, "open");
      EXPECT_EQ(call.file, page.string());
      EXPECT_EQ(call.show, SW_SHOW);
    }
    EXPECT_EQ(shell.calls()[0].owner, dlg.m_hWnd);
  });
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(HelpPageTest, F1InTheDetailsDialogOpensItToo) {
  const fs::path page = Page("share/doc/orvenda/help/index.html");
  ModalDriver driver;
  driver.Then([&](CDialog&) {
    ui_test::PressKey(Qt::Key_F1);
    ui_test::PressKey(Qt::Key_Escape);
  });
  EXPECT_EQ(theApp.InitInstance(), FALSE);
  ASSERT_EQ(shell.calls().size(), 1u);
  EXPECT_EQ(shell.calls()[0].file, page.string());
  EXPECT_TRUE(boxes.shown().empty());
}

// The build's own copy, as `orvenda` in the build tree finds it: made with
// this build's version and addresses, with every picture it shows.
TEST(HelpPageOfTheBuild, StandsBesideTheProgramWhole) {
  const fs::path help = fs::path(ORVENDA_BINARY_DIR) / HelpPageInBuildTree;
  std::ifstream in(help);
  ASSERT_TRUE(in) << help;
  const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(page.find("<html lang=\"ja\">"), std::string::npos);
  EXPECT_NE(page.find(std::string("mailto:") + SupportMailAddress), std::string::npos);
  EXPECT_NE(page.find(HelpPageUrl), std::string::npos);
  EXPECT_NE(page.find("Orvenda " ORVENDA_VERSION), std::string::npos);
  EXPECT_EQ(page.find("@ORVENDA_"), std::string::npos) << "a setting left unfilled";
  EXPECT_EQ(page.find("@PROJECT_"), std::string::npos) << "a setting left unfilled";
  for (std::size_t at = page.find("src=\""); at != std::string::npos;
       at = page.find("src=\"", at + 5)) {
    const std::string picture = page.substr(at + 5, page.find('"', at + 5) - at - 5);
    EXPECT_TRUE(fs::is_regular_file(help.parent_path() / picture)) << picture;
  }
}

}  // namespace
