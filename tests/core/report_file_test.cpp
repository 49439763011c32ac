#include "analysis/report_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/files/cfile.h"
#include "platform/testing/wall_clock_fixed.h"

namespace {

namespace fs = std::filesystem;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

class ReportFileTest : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "orvenda-report-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    m_dir = pattern;
  }
  void TearDown() override {
    fs::permissions(m_dir, fs::perms::owner_all);
    fs::remove_all(m_dir);
  }
  fs::path m_dir;
};

TEST(ReportName, LocalTimeDigitsInTheExecutablesFolder) {
  const CTime time(FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3));
  EXPECT_EQ(ReportFileName(time), "20241105090703.txt");
  EXPECT_EQ(ReportFileName(CTime(FixedWallClock::LocalTime(1999, 12, 31, 23, 59, 59))),
            "19991231235959.txt");
  EXPECT_EQ(ReportPath("/opt/orvenda/bin/orvenda", "20241105090703.txt"),
            "/opt/orvenda/bin/20241105090703.txt");
}

TEST(ReportSummary, SixDecimalsOfTheStoredFloats) {
  EXPECT_EQ(ReportSummary(19.96f, 0.2f, 20.0f, -1.0f),
            "\r\nREC  = 19.959999 ms, 0.200000 ％\r\nPLAY = 20.000000 ms, -1.000000 ％");
}

TEST_F(ReportFileTest, WritesTheThreePartsInCodePage932) {
  const fs::path path = m_dir / "20241105090703.txt";
  WriteReportFile(path.c_str(), "Orvenda V2.0.1\r\n\r\n録音測定データ\r\n",
                  "レベル８\r\nパソコンメーカ： ｵﾙﾍﾞﾝﾀﾞ\xf0\x9f\x8e\xb5\r\n",
                  "\r\nREC  = 19.959999 ms, 0.200000 ％");
  EXPECT_EQ(ReadBytes(path),
            "Orvenda V2.0.1\r\n\r\n"
            "\x98\x5e\x89\xb9\x91\xaa\x92\xe8\x83\x66\x81\x5b\x83\x5e\r\n"  // 録音測定データ
            "\x83\x8c\x83\x78\x83\x8b\x82\x57\r\n"                          // レベル８
            "\x83\x70\x83\x5c\x83\x52\x83\x93\x83\x81\x81\x5b\x83\x4a\x81\x46 "  // パソコンメーカ：
            "\xb5\xd9\xcd\xde\xdd\xc0\xde?\r\n"  // half-width katakana, then an emoji as '?'
            "\r\nREC  = 19.959999 ms, 0.200000 \x81\x93");
}

TEST_F(ReportFileTest, ReplacesAnExistingFileWhateverItsLength) {
  const fs::path path = m_dir / "report.txt";
  for (const std::string& old : {std::string(100000, 'x'), std::string("ab")}) {
    WriteBytes(path, old);
    WriteReportFile(path.c_str(), "listing\r\n", "verdict\r\n", "\r\nsummary");
    EXPECT_EQ(ReadBytes(path), "listing\r\nverdict\r\n\r\nsummary") << old.size();
  }
}

TEST_F(ReportFileTest, FailuresRaiseTheFileExceptionNamingTheFile) {
  struct Case {
    const char* name;
    fs::path path;
    int cause;
  };
  const fs::path aFile = m_dir / "plain";
  WriteBytes(aFile, "x");
  const Case cases[] = {
      {"missing folder", m_dir / "missing" / "report.txt", CFileException::badPath},
      {"folder is a file", aFile / "report.txt", CFileException::badPath},
      {"name is a folder", m_dir, CFileException::accessDenied},
  };
  for (const Case& c : cases) {
    try {
      WriteReportFile(c.path.c_str(), "a", "b", "c");
      ADD_FAILURE() << c.name << ": no exception";
    } catch (const CFileException& e) {
      EXPECT_EQ(e.m_cause, c.cause) << c.name;
      EXPECT_EQ(e.m_strFileName, c.path.c_str()) << c.name;
      EXPECT_NE(e.GetErrorMessage().str().find(c.path.string()), std::string::npos) << c.name;
    }
  }
}

TEST_F(ReportFileTest, AFolderWithoutWritePermission) {
  fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read |
                             fs::perms::others_exec);
  // Root may write anywhere: check the permissions as an ordinary user
  // would (the file-system user id is this thread's own).
  const bool root = geteuid() == 0;
  if (root) {
    setfsgid(65534);
    setfsuid(65534);
  }
  const fs::path path = m_dir / "report.txt";
  int cause = -1;
  try {
    WriteReportFile(path.c_str(), "a", "b", "c");
  } catch (const CFileException& e) {
    cause = e.m_cause;
  }
  if (root) {
    setfsuid(0);
    setfsgid(0);
  }
  EXPECT_EQ(cause, CFileException::accessDenied);
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(ReportFileTest, AnExistingFileInUseIsReportedAndLeftAlone) {
  const fs::path path = m_dir / "report.txt";
  WriteBytes(path, "earlier report");
  const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  int cause = -1;
  try {
    WriteReportFile(path.c_str(), "a", "b", "c");
  } catch (const CFileException& e) {
    cause = e.m_cause;
  }
  close(holder);
  EXPECT_EQ(cause, CFileException::sharingViolation);
  EXPECT_EQ(ReadBytes(path), "earlier report");
  // Once the holder is gone the same export goes through.
  WriteReportFile(path.c_str(), "a", "b", "c");
  EXPECT_EQ(ReadBytes(path), "abc");
}

}  // namespace
