#include "analysis/report_file.h"

#include <string>

#include "platform/files/cfile.h"
#include "platform/files/codepage.h"
#include "platform/files/openfile.h"
#include "platform/files/path.h"

CString ReportFileName(const CTime& time) {
  CString name;
  name.Format("%04d%02d%02d%02d%02d%02d.txt", time.GetYear(), time.GetMonth(), time.GetDay(),
              time.GetHour(), time.GetMinute(), time.GetSecond());
  return name;
}

CString ReportPath(const char* modulePath, const CString& fileName) {
  char drive[_MAX_DRIVE];
  char dir[_MAX_DIR];
  _splitpath(modulePath, drive, dir, nullptr, nullptr);
  std::string path(_MAX_PATH, '\0');
  _makepath(path.data(), drive, dir, fileName, nullptr);
  path.resize(path.find('\0'));
  return CString(std::move(path));
}

CString ReportSummary(float recAverage, float recError, float playAverage, float playError) {
  CString summary;
  summary.Format("\r\nREC  = %f ms, %f ％\r\nPLAY = %f ms, %f ％", static_cast<double>(recAverage),
                 static_cast<double>(recError), static_cast<double>(playAverage),
                 static_cast<double>(playError));
  return summary;
}

void WriteReportFile(const CString& path, const CString& listing, const CString& verdict,
                     const CString& summary) {
  const std::string bytes = Utf8ToCp932((listing + verdict + summary).str());
  OFSTRUCT info;
  if (OpenFile(path, &info, OF_EXIST) == HFILE_ERROR) {
    CFile file(path, CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
  } else {
    // An existing file that cannot be opened is reported as a failed
    // creation is: nothing was stored.
    CFile file(path, CFile::modeWrite | CFile::shareExclusive);
    file.SetLength(0);
    file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
    file.Close();
  }
}
