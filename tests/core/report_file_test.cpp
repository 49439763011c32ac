#include "analysis/report_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/file.h>
#include <sys/fsuid.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <barrier>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/files/cfile.h"
#include "platform/files/codepage.h"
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
    if (m_holder >= 0) close(m_holder);
    fs::permissions(m_dir, fs::perms::owner_all);
    fs::remove_all(m_dir);
  }
  // Every name in the folder, temporary files included, in order.
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(m_dir)) {
      names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }
  fs::path m_dir;
  int m_holder = -1;
};

TEST(ReportName, LocalTimeDigitsInTheExecutablesFolder) {
  const CTime time(FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3));
  EXPECT_EQ(ReportFileName(time), "20241105090703.txt");
  EXPECT_EQ(ReportFileName(CTime(FixedWallClock::LocalTime(1999, 12, 31, 23, 59, 59))),
            "19991231235959.txt");
  EXPECT_EQ(ReportPath("/opt/orvenda/bin/orvenda", "20241105090703.txt"),
            "/opt/orvenda/bin/20241105090703.txt");
}

TEST(SidePath, TakesTheNameTheReportGot) {
  const struct {
    const char* report;
    const char* json;
  } cases[] = {
      {"/opt/orvenda/20241105090703.txt", "/opt/orvenda/20241105090703.json"},
      {"/opt/orvenda/20241105090703-2.txt", "/opt/orvenda/20241105090703-2.json"},
      {"/home/u/v1.2/report", "/home/u/v1.2/report.json"},  // a dot in a folder is no extension
  };
  for (const auto& c : cases) EXPECT_EQ(SidePath(c.report, ".json"), c.json) << c.report;
}

TEST(ReportSummary, SixDecimalsOfTheStoredFloats) {
  EXPECT_EQ(ReportSummary(19.96f, 0.2f, 20.0f, -1.0f),
            "\r\nREC  = 19.959999 ms, 0.200000 ％\r\nPLAY = 20.000000 ms, -1.000000 ％");
}

TEST_F(ReportFileTest, WritesTheThreePartsInCodePage932) {
  const fs::path path = m_dir / "20241105090703.txt";
  WrittenReport last;
  EXPECT_EQ(WriteReportFile(path.c_str(), "Orvenda V2.0.1\r\n\r\n録音測定データ\r\n",
                            "レベル８\r\nパソコンメーカ： ｵﾙﾍﾞﾝﾀﾞ\xf0\x9f\x8e\xb5\r\n",
                            "\r\nREC  = 19.959999 ms, 0.200000 ％", &last),
            path.c_str());
  EXPECT_EQ(ReadBytes(path),
            "Orvenda V2.0.1\r\n\r\n"
            "\x98\x5e\x89\xb9\x91\xaa\x92\xe8\x83\x66\x81\x5b\x83\x5e\r\n"  // 録音測定データ
            "\x83\x8c\x83\x78\x83\x8b\x82\x57\r\n"                          // レベル８
            "\x83\x70\x83\x5c\x83\x52\x83\x93\x83\x81\x81\x5b\x83\x4a\x81\x46 "  // パソコンメーカ：
            "\xb5\xd9\xcd\xde\xdd\xc0\xde?\r\n"  // half-width katakana, then an emoji as '?'
            "\r\nREC  = 19.959999 ms, 0.200000 \x81\x93");
  EXPECT_EQ(Names(), std::vector<std::string>{"20241105090703.txt"});  // no temporary file left
  EXPECT_EQ(last.requested, path.c_str());
  EXPECT_EQ(last.path, path.c_str());
}

// Details and device names come from outside: whatever control characters
// they hold, every line of the report ends in CR LF and holds none.
TEST_F(ReportFileTest, NoControlCharacterBreaksALine) {
  const fs::path path = m_dir / "report.txt";
  WriteReportFile(path.c_str(), "listing\r\n\r\n",
                  "パソコンメーカ： A\nB\rC\r\r\nD\tE\x1b[0mF\x7fG\x01\r\n機種名\n\r\n", "\r\nREC",
                  nullptr);
  EXPECT_EQ(ReadBytes(path), Utf8ToCp932("listing\r\n\r\nパソコンメーカ： ABC\r\nDE[0mFG\r\n"
                                         "機種名\r\n\r\nREC"));
}

TEST_F(ReportFileTest, TheSameWindowsReportOfTheSameNameIsReplacedWhole) {
  const fs::path path = m_dir / "report.txt";
  WrittenReport last;
  for (const std::string& listing :
       {std::string(100000, 'x'), std::string("ab"), std::string("c")}) {
    EXPECT_EQ(WriteReportFile(path.c_str(), listing, "|v", "|s", &last), path.c_str());
    EXPECT_EQ(ReadBytes(path), listing + "|v|s") << listing.size();
  }
  EXPECT_EQ(Names(), std::vector<std::string>{"report.txt"});
}

// The side files share the report's name: their own of the export before
// are replaced whole with it; one of another's that took the place of this
// window's own side file moves all three to the next free name.
TEST_F(ReportFileTest, SideFilesGoWithTheirReport) {
  const fs::path path = m_dir / "report.txt";
  const std::vector<std::string> sides = {".json", ".png"};
  WrittenReport last;
  for (const char* text : {"first", "second"}) {
    EXPECT_EQ(WriteReportFile(path.c_str(), text, "", "", &last, sides), path.c_str());
    WriteSideFile(".json", std::string(text) + " record", &last);
    WriteSideFile(".png", std::string(text) + " picture", &last);
  }
  EXPECT_EQ(Names(), (std::vector<std::string>{"report.json", "report.png", "report.txt"}));
  EXPECT_EQ(ReadBytes(m_dir / "report.json"), "second record");

  WriteBytes(m_dir / "report.png", "another's picture");  // in the same second
  EXPECT_EQ(WriteReportFile(path.c_str(), "third", "", "", &last, sides),
            (m_dir / "report-2.txt").string());
  WriteSideFile(".json", "third record", &last);
  WriteSideFile(".png", "third picture", &last);
  EXPECT_EQ(ReadBytes(m_dir / "report.png"), "another's picture");
  EXPECT_EQ(ReadBytes(m_dir / "report-2.png"), "third picture");

  // A side name taken between the report and its side file: that one is
  // not written, and nothing of it is left.
  WrittenReport other;
  const fs::path next = m_dir / "next.txt";
  WriteReportFile(next.c_str(), "next", "", "", &other, sides);
  WriteBytes(m_dir / "next.json", "another's record");
  EXPECT_THROW(WriteSideFile(".json", "mine", &other), CFileException);
  EXPECT_EQ(ReadBytes(m_dir / "next.json"), "another's record");
  EXPECT_EQ(Names(),
            (std::vector<std::string>{"next.json", "next.txt", "report-2.json", "report-2.png",
                                      "report-2.txt", "report.json", "report.png", "report.txt"}));
}

// A file that this window did not just write keeps its bytes: the report
// takes the first free numbered name instead.
TEST_F(ReportFileTest, AnothersFileIsNeverReplaced) {
  struct Case {
    const char* name;
    std::function<void(WrittenReport&)> arrange;  // with the folder empty
    const char* written;
  };
  const fs::path path = m_dir / "20261223191546.txt";
  const Case cases[] = {
      {"a file planted under the name", [&](WrittenReport&) { WriteBytes(path, "theirs"); },
       "20261223191546-2.txt"},
      {"the name and the next taken",
       [&](WrittenReport&) {
         WriteBytes(path, "theirs");
         WriteBytes(m_dir / "20261223191546-2.txt", "theirs");
       },
       "20261223191546-3.txt"},
      {"a numbered name free again",
       [&](WrittenReport&) {
         WriteBytes(path, "theirs");
         WriteBytes(m_dir / "20261223191546-3.txt", "theirs");
       },
       "20261223191546-2.txt"},
      {"this window's file, since rewritten by another",
       [&](WrittenReport& last) {
         WriteReportFile(path.c_str(), "mine", "", "", &last);
         WriteBytes(path, "theirs");
       },
       "20261223191546-2.txt"},
      {"this window's file, removed and made again by another",
       [&](WrittenReport& last) {
         WriteReportFile(path.c_str(), "mine", "", "", &last);
         fs::remove(path);
         WriteBytes(path, "them");  // same length, maybe the same inode
       },
       "20261223191546-2.txt"},
      {"this window's file of an earlier export of another name",
       [&](WrittenReport& last) {
         WriteReportFile(path.c_str(), "mine", "", "", &last);
         const fs::path other = m_dir / "20261223191547.txt";
         WriteReportFile(other.c_str(), "mine", "", "", &last);
         std::ofstream(other, std::ios::binary) << "theirs";
       },
       "20261223191546-2.txt"},
      {"a folder under the name", [&](WrittenReport&) { fs::create_directory(path); },
       "20261223191546-2.txt"},
      {"a file held locked by another",
       [&](WrittenReport&) {
         WriteBytes(path, "theirs");
         m_holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
         flock(m_holder, LOCK_EX);
       },
       "20261223191546-2.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WrittenReport last;
    c.arrange(last);
    std::map<std::string, std::string> before;
    for (const std::string& name : Names()) {
      if (!fs::is_directory(m_dir / name)) before[name] = ReadBytes(m_dir / name);
    }
    const bool folder = fs::is_directory(path);
    const CString written = WriteReportFile(path.c_str(), "report", "", "", &last);
    EXPECT_EQ(written, (m_dir / c.written).c_str());
    EXPECT_EQ(ReadBytes(m_dir / c.written), "report");
    for (const auto& [name, bytes] : before) EXPECT_EQ(ReadBytes(m_dir / name), bytes) << name;
    EXPECT_EQ(Names().size(), before.size() + folder + 1);
    // The next export of the same second replaces its own numbered file.
    EXPECT_EQ(WriteReportFile(path.c_str(), "again", "", "", &last), written);
    EXPECT_EQ(ReadBytes(m_dir / c.written), "again");
    EXPECT_EQ(Names().size(), before.size() + folder + 1);
    if (m_holder >= 0) close(m_holder);
    m_holder = -1;
    EXPECT_EQ(fs::is_directory(path), folder);
    for (const std::string& name : Names()) fs::remove_all(m_dir / name);
  }
}

// Two copies of the program, each with its own window, export in the same
// second again and again, each twice: every export is stored, none is
// lost or mixed with the other's.
TEST_F(ReportFileTest, TwoWindowsExportingAtOnceKeepEveryReport) {
  constexpr int kRounds = 40;
  std::barrier start(2);
  std::vector<std::string> written[2];
  const auto exporter = [&](int who) {
    WrittenReport last;
    for (int round = 0; round < kRounds; ++round) {
      const fs::path path = m_dir / (std::to_string(20261223191500 + round) + ".txt");
      start.arrive_and_wait();
      const std::string tag = std::to_string(who) + ":" + std::to_string(round);
      WriteReportFile(path.c_str(), std::string(5000 + who, 'x'), tag, "|1", &last);
      written[who].push_back(
          WriteReportFile(path.c_str(), std::string(5000 + who, 'x'), tag, "|2", &last).str());
    }
  };
  std::thread other(exporter, 1);
  exporter(0);
  other.join();
  EXPECT_EQ(Names().size(), 2u * kRounds);
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    EXPECT_NE(written[0][round], written[1][round]);
    for (int who : {0, 1}) {
      const std::string tag = std::to_string(who) + ":" + std::to_string(round);
      EXPECT_EQ(ReadBytes(written[who][round]), std::string(5000 + who, 'x') + tag + "|2");
    }
  }
}

// A disk that fills up during the write: the error names the report, and
// no file is left, neither under its name nor as a temporary file; an
// earlier report of this window that was to be replaced stays whole.
TEST_F(ReportFileTest, AFullDiskLeavesNoTruncatedReport) {
  const fs::path path = m_dir / "report.txt";
  const std::string listing(20000, 'x');
  for (const std::int64_t space : {0, 8192, 20000 + 3}) {
    SCOPED_TRACE(space);
    for (const bool replacing : {false, true}) {
      WrittenReport last;
      if (replacing) WriteReportFile(path.c_str(), "earlier", "", "", &last);
      int cause = -1;
      {
        ScopedDiskSpace disk(space);
        try {
          WriteReportFile(path.c_str(), listing, "verdict", "summary", &last);
          ADD_FAILURE() << "no exception";
        } catch (const CFileException& e) {
          cause = e.m_cause;
          EXPECT_EQ(e.m_strFileName, path.c_str());
        }
      }
      EXPECT_EQ(cause, CFileException::diskFull);
      if (replacing) {
        EXPECT_EQ(Names(), std::vector<std::string>{"report.txt"});
        EXPECT_EQ(ReadBytes(path), "earlier");
        fs::remove(path);
      } else {
        EXPECT_EQ(Names(), std::vector<std::string>{});
      }
    }
  }
}

// The same on a real full disk: a 16 KiB tmpfs over the folder, mounted
// in a mount namespace of one thread's own, so that nothing else sees it.
// Needs the right to mount (root); skipped without it.
TEST_F(ReportFileTest, ARealFullDiskLeavesNoTruncatedReport) {
  std::string skipped;
  std::thread([&] {
    if (unshare(CLONE_NEWNS) != 0 ||
        mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", m_dir.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16k") != 0) {
      skipped = std::string("cannot mount a small tmpfs: ") + std::strerror(errno);
      return;
    }
    const fs::path path = m_dir / "report.txt";
    WrittenReport last;
    WriteReportFile(path.c_str(), std::string(6000, 'x'), "", "", &last);  // fits
    int cause = -1;
    try {
      WriteReportFile(path.c_str(), std::string(100000, 'y'), "", "", &last);
    } catch (const CFileException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, CFileException::diskFull);
    EXPECT_EQ(ReadBytes(path), std::string(6000, 'x'));
    EXPECT_EQ(Names(), std::vector<std::string>{"report.txt"});
    fs::remove(path);
    cause = -1;
    try {
      WriteReportFile(path.c_str(), std::string(100000, 'y'), "", "", &last);
    } catch (const CFileException& e) {
      cause = e.m_cause;
    }
    EXPECT_EQ(cause, CFileException::diskFull);
    EXPECT_EQ(Names(), std::vector<std::string>{});
    umount(m_dir.c_str());
  }).join();
  if (!skipped.empty()) GTEST_SKIP() << skipped;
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
  };
  for (const Case& c : cases) {
    try {
      WriteReportFile(c.path.c_str(), "a", "b", "c", nullptr);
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
    WriteReportFile(path.c_str(), "a", "b", "c", nullptr);
  } catch (const CFileException& e) {
    cause = e.m_cause;
  }
  if (root) {
    setfsuid(0);
    setfsgid(0);
  }
  EXPECT_EQ(cause, CFileException::accessDenied);
  EXPECT_EQ(Names(), std::vector<std::string>{});
}

TEST_F(ReportFileTest, ThisWindowsReportInUseIsReportedAndLeftAlone) {
  const fs::path path = m_dir / "report.txt";
  WrittenReport last;
  WriteReportFile(path.c_str(), "earlier report", "", "", &last);
  const int holder = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(holder, 0);
  ASSERT_EQ(flock(holder, LOCK_EX), 0);
  int cause = -1;
  try {
    WriteReportFile(path.c_str(), "a", "b", "c", &last);
  } catch (const CFileException& e) {
    cause = e.m_cause;
  }
  close(holder);
  EXPECT_EQ(cause, CFileException::sharingViolation);
  EXPECT_EQ(ReadBytes(path), "earlier report");
  EXPECT_EQ(Names(), std::vector<std::string>{"report.txt"});
  // Once the holder is gone the same export goes through.
  WriteReportFile(path.c_str(), "a", "b", "c", &last);
  EXPECT_EQ(ReadBytes(path), "abc");
}

}  // namespace
