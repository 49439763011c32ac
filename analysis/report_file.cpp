#include "analysis/report_file.h"

#include <cerrno>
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

CString ReportFileNameOf(const CString& path) {
  const size_t slash = path.str().rfind('/');
  return slash == std::string::npos ? path : CString(path.str().substr(slash + 1));
}

namespace {

// How many numbered names an export tries before it gives up.
constexpr int kMaxReportNumber = 999;

// NAME.txt as NAME-n.txt.
CString NumberedName(const CString& path, int n) {
  const std::string& text = path.str();
  const size_t slash = text.rfind('/');
  const size_t dot = text.rfind('.');
  const size_t at =
      dot == std::string::npos || (slash != std::string::npos && dot < slash) ? text.size() : dot;
  return CString(text.substr(0, at) + "-" + std::to_string(n) + text.substr(at));
}

// Whether the file at `path` stands as `written` left it.
bool StandsAsWritten(const CString& path, const CFileIdentity& written) {
  CFileIdentity now;
  return GetFileIdentity(path, &now) && now == written;
}

// Whether `last` is the same window's export of the name `path`, its
// report and each of its side files that is there still standing as they
// were written.
bool IsOwnExport(const WrittenReport& last, const CString& path,
                 const std::vector<std::string>& sideExtensions) {
  if (last.path.IsEmpty() || last.requested != path) return false;
  if (!StandsAsWritten(last.path, last.identity)) return false;
  for (const std::string& ext : sideExtensions) {
    const CString side = SidePath(last.path, ext.c_str());
    CFileIdentity now;
    if (!GetFileIdentity(side, &now)) continue;
    bool own = false;
    for (const auto& [written, identity] : last.sides)
      own = own || (written == ext && now == identity);
    if (!own) return false;
  }
  return true;
}

// Whether any side name of the report `path` is taken.
bool AnySideTaken(const CString& path, const std::vector<std::string>& sideExtensions) {
  for (const std::string& ext : sideExtensions) {
    CFileIdentity any;
    if (GetFileIdentity(SidePath(path, ext.c_str()), &any)) return true;
  }
  return false;
}

// The report's text with its lines kept whole: CR LF ends a line, and any
// other control character (a CR or LF alone, TAB, ESC, DEL, ...) that came
// in with a device name or a detail is left out.
std::string ReportText(const std::string& text) {
  std::string kept;
  kept.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      kept += "\r\n";
      ++i;
    } else if (c >= 0x20 && c != 0x7F) {
      kept.push_back(text[i]);
    }
  }
  return kept;
}

}  // namespace

CString SidePath(const CString& reportPath, const char* extension) {
  std::string path = reportPath.str();
  const std::size_t slash = path.find_last_of('/');
  const std::size_t dot = path.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) path.erase(dot);
  return CString((path + extension).c_str());
}

CString WriteReportFile(const CString& path, const CString& listing, const CString& verdict,
                        const CString& summary, WrittenReport* last,
                        const std::vector<std::string>& sideExtensions) {
  std::string replaced;
  const std::string bytes = Utf8ToCp932(ReportText((listing + verdict + summary).str()), &replaced);
  CSaveFile file(path);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));

  CString written;
  std::vector<std::pair<std::string, CFileIdentity>> sides;
  if (last != nullptr && IsOwnExport(*last, path, sideExtensions)) {
    file.CommitReplace(last->path);
    written = last->path;
    sides = last->sides;  // to be replaced in their turn
  } else {
    for (int n = 1; written.IsEmpty(); ++n) {
      if (n > kMaxReportNumber) {
        throw CFileException(CFileException::OsErrorToException(EEXIST), EEXIST, path);
      }
      const CString candidate = n == 1 ? path : NumberedName(path, n);
      if (!AnySideTaken(candidate, sideExtensions) && file.CommitNew(candidate)) {
        written = candidate;
      }
    }
  }
  if (last != nullptr) *last = WrittenReport{path, written, file.GetIdentity(), sides, replaced};
  return written;
}

void WriteSideFile(const std::string& extension, const std::string& bytes, WrittenReport* last) {
  const CString path = SidePath(last->path, extension.c_str());
  // Whatever this side file was in the export before, it is not this one's
  // until it is written.
  auto before = last->sides.end();
  for (auto it = last->sides.begin(); it != last->sides.end(); ++it) {
    if (it->first == extension) before = it;
  }
  const bool replace = before != last->sides.end() && StandsAsWritten(path, before->second);
  if (before != last->sides.end()) last->sides.erase(before);

  CSaveFile file(path);
  file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
  if (replace) {
    file.CommitReplace(path);
  } else if (!file.CommitNew(path)) {
    throw CFileException(CFileException::OsErrorToException(EEXIST), EEXIST, path);
  }
  last->sides.emplace_back(extension, file.GetIdentity());
}
