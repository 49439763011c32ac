/*
 * Checks the Windows-style file and time calls against Linux paths: splitting and joining a path,
 * the running program's name, the local time and the test for an existing file. The first two work
 * on strings alone and run through tables of cases. The program's name and the time come from a
 * replaceable source, which a scoped object swaps for a fixed one until the test's end. The file
 * test takes the running program's own path as a file sure to exist.
 */
#include "platform/files/path.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/files/ctime.h"
#include "platform/files/openfile.h"
#include "platform/testing/process_info_fixed.h"
#include "platform/testing/wall_clock_fixed.h"

namespace {

TEST(SplitPath, DriveIsEmptyAndDirectoryKeepsItsSlash) {
  struct Case {
    const char* path;
    const char* dir;
    const char* fname;
    const char* ext;
  };
  // The extension starts at the last dot of the file name, so "orvenda.tar.gz" gives "orvenda.tar"
  // and ".gz", while a dot in a folder's name does not count. A path that ends in a slash is all
  // directory.
  const Case cases[] = {
      {"/opt/orvenda/bin/orvenda", "/opt/orvenda/bin/", "orvenda", ""},
      {"/home/user/メーター.v2/orvenda.bin", "/home/user/メーター.v2/", "orvenda", ".bin"},
      {"/orvenda", "/", "orvenda", ""},
      {"orvenda.tar.gz", "", "orvenda.tar", ".gz"},
      {"/a/b/", "/a/b/", "", ""},
      {"", "", "", ""},
  };
  for (const Case& c : cases) {
    // Filled beforehand, so the check proves that the call writes an empty drive rather than
    // leaving the buffer alone.
    char drive[_MAX_DRIVE] = "x";
    char dir[_MAX_DIR];
    char fname[_MAX_FNAME];
    char ext[_MAX_EXT];
    _splitpath(c.path, drive, dir, fname, ext);
    EXPECT_STREQ(drive, "") << c.path;
    EXPECT_STREQ(dir, c.dir) << c.path;
    EXPECT_STREQ(fname, c.fname) << c.path;
    EXPECT_STREQ(ext, c.ext) << c.path;
  }
}

TEST(MakePath, JoinsWithTheSeparatorsThatAreMissing) {
  struct Case {
    const char* dir;
    const char* fname;
    const char* ext;
    const char* path;
  };
  // A slash or dot already there is not doubled. An empty directory gets no slash, which would
  // turn "report.txt" into a path from the root, and null parts count as empty.
  const Case cases[] = {
      {"/opt/orvenda/", "20241105090703.txt", nullptr, "/opt/orvenda/20241105090703.txt"},
      {"/opt/orvenda", "report", "txt", "/opt/orvenda/report.txt"},
      {"", "report", ".txt", "report.txt"},
      {nullptr, nullptr, nullptr, ""},
  };
  for (const Case& c : cases) {
    char path[_MAX_PATH];
    _makepath(path, "", c.dir, c.fname, c.ext);
    EXPECT_STREQ(path, c.path);
  }
}

TEST(ModuleFileName, TheRunningProgramOrTheInstalledPath) {
  char name[_MAX_PATH];
  const DWORD n = GetModuleFileName(nullptr, name, sizeof name);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(std::string(name).size(), n);
  EXPECT_EQ(name[0], '/');
  // Ties the test to the name of its own executable, so renaming that program means changing this
  // text too.
  EXPECT_NE(std::string(name).find("orvenda_core_tests"), std::string::npos) << name;

  FixedProcessInfo info("/opt/orvenda/orvenda");
  ScopedProcessInfo scoped(info);
  // The length leaves out the terminator: 4 characters for "/opt" and 8 for each "/orvenda" make
  // 20.
  EXPECT_EQ(GetModuleFileName(nullptr, name, sizeof name), 20u);
  EXPECT_STREQ(name, "/opt/orvenda/orvenda");
  // A buffer too small gets the cut path, terminated, and its own size.
  char small[8];
  // Seven characters and the terminator fill the 8 bytes. A result equal to the buffer's size
  // tells a cut path from one that fitted, whose length is smaller.
  EXPECT_EQ(GetModuleFileName(nullptr, small, sizeof small), 8u);
  EXPECT_STREQ(small, "/opt/or");
}

TEST(CurrentTime, LocalFieldsOfTheInstalledWallClock) {
  FixedWallClock clock(FixedWallClock::LocalTime(2024, 11, 5, 9, 7, 3));
  ScopedWallClock scoped(clock);
  const CTime now = CTime::GetCurrentTime();
  EXPECT_EQ(now.GetYear(), 2024);
  EXPECT_EQ(now.GetMonth(), 11);
  EXPECT_EQ(now.GetDay(), 5);
  EXPECT_EQ(now.GetHour(), 9);
  EXPECT_EQ(now.GetMinute(), 7);
  EXPECT_EQ(now.GetSecond(), 3);
  EXPECT_EQ(now.Format("%Y-%m-%d %H:%M:%S"), "2024-11-05 09:07:03");
  // 15 hours after 09:07 is 00:07 on the 6th, which shows that each call reads the clock anew and
  // that the day carries over.
  clock.Set(clock.Now() + 15 * 3600);
  EXPECT_EQ(CTime::GetCurrentTime().Format("%d %H"), "06 00");
}

TEST(OpenFileExist, TellsAnOpenableFileFromTheRest) {
  OFSTRUCT info;
  char self[_MAX_PATH];
  ASSERT_GT(GetModuleFileName(nullptr, self, sizeof self), 0u);
  EXPECT_NE(OpenFile(self, &info, OF_EXIST), HFILE_ERROR);
  EXPECT_STREQ(info.szPathName, self);

  EXPECT_EQ(OpenFile("/nonexistent-folder/report.txt", &info, OF_EXIST), HFILE_ERROR);
  EXPECT_NE(info.nErrCode, 0);
  EXPECT_EQ(OpenFile("/", &info, OF_EXIST), HFILE_ERROR);  // a folder is no file
}

}  // namespace
