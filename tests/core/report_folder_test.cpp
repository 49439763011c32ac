// The folder of an export's report: the program's own where it can be
// written, else the documents folder's Orvenda, else the program's again.
#include "analysis/report_folder.h"

#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

class ReportFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-folder-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
    fs::create_directory(m_dir / "bin");
  }
  void TearDown() override {
    fs::permissions(m_dir / "bin", fs::perms::owner_all);
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
};

TEST_F(ReportFolderTest, ProgramFolderWhereWritableElseOrvendaInTheDocuments) {
  struct Case {
    const char* name;
    std::string program;    // relative: under the test's folder
    std::string documents;  // relative: under the test's folder; "" none
    std::string expected;   // relative: under the test's folder
    bool programFolder;
    bool readOnlyProgram;
    bool made = true;  // the folder chosen was made: one a file can be put in
  };
  const Case cases[] = {
      {"writable program folder", "bin/", "home/Documents", "bin/", true, false},
      {"read-only program folder", "bin/", "home/Documents", "home/Documents/Orvenda", false, true},
      {"installed under /usr, documents folder not yet there", "/usr/bin/", "home/ドキュメント",
       "home/ドキュメント/Orvenda", false, false},
      {"no folder can be written", "missing/", "", "missing/", true, false},
      // The export's error then names the folder that was to take the
      // report, where the user can make room: the documents'.
      {"neither the program's nor the documents' folder can be written", "missing/",
       "/proc/orvenda-documents", "/proc/orvenda-documents/Orvenda", false, false, false},
  };
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto under = [&](const std::string& p) {
      return p.empty() || p[0] == '/' ? p : (m_dir / p).string();
    };
    if (c.readOnlyProgram) {
      fs::permissions(m_dir / "bin", fs::perms::owner_read | fs::perms::owner_exec |
                                         fs::perms::others_read | fs::perms::others_exec);
      // Root writes anywhere: look as an ordinary user would (this thread's
      // file-system ids), who may write where the documents go.
      fs::permissions(m_dir, fs::perms::all);
      if (root) {
        setfsgid(65534);
        setfsuid(65534);
      }
    }
    const ReportFolder got = ChooseReportFolder(under(c.program), under(c.documents));
    if (c.readOnlyProgram && root) {
      setfsuid(0);
      setfsgid(0);
    }
    const std::string expected = under(c.expected);
    EXPECT_EQ(got.folder.str(), expected);
    EXPECT_EQ(got.programFolder, c.programFolder);
    if (!c.programFolder && c.made) {
      EXPECT_TRUE(fs::is_directory(expected));
    }
    // The check leaves nothing behind in the program's folder.
    if (fs::is_directory(under(c.program)) && c.program[0] != '/') {
      EXPECT_TRUE(fs::is_empty(under(c.program)));
    }
  }
}

}  // namespace
