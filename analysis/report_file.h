// The report file: its name and folder, the summary at its end, and
// writing it in the report's code page (Shift_JIS, code page 932).
//
// THREAD SAFETY: plain functions; the caller's strings are only read.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/files/cfile.h"
#include "platform/files/cstring.h"
#include "platform/files/ctime.h"

// The file name for an export at `time`: local year, month, day, hour,
// minute and second as 14 digits, then ".txt".
CString ReportFileName(const CTime& time);

// `fileName` in the folder of the executable whose full path is
// `modulePath`.
CString ReportPath(const char* modulePath, const CString& fileName);

// The folder an export writes into is chosen in one place:
// ExportFolder in ui/meter_dlg_export.cpp (analysis/report_folder.h).

// The file name part of `path`.
CString ReportFileNameOf(const CString& path);

// The two summary lines, each after a line break: averages in ms and
// errors in percent.
CString ReportSummary(float recAverage, float recError, float playAverage, float playError);

// `reportPath` with its extension (".txt") replaced by `extension`
// (".json", ".png"): the side files take the name the report really got.
CString SidePath(const CString& reportPath, const char* extension);

// The files that a window's export wrote last: the path the export asked
// for, the report's path and identity, and each side file written beside
// it (its extension and identity).
struct WrittenReport {
  CString requested;
  CString path;
  CFileIdentity identity;
  std::vector<std::pair<std::string, CFileIdentity>> sides;
  // The characters the report's code page cannot hold, each written as '?'
  // (UTF-8, once each); empty when there were none.
  std::string replaced;
};

// Writes listing, verdict and summary, one after the other, in code page
// 932 (a character the code page cannot hold is written as '?'), as a
// file that appears whole or not at all; returns the path written. Lines
// end in CR LF; any other control character, a lone CR or LF included, is
// left out, so that no text breaks a line of the report.
//
// The report and its side files (`sideExtensions`, written after it with
// WriteSideFile) share one name, and no file that this window did not just
// write is ever replaced:
// - `path` is the name `last` asked for, and `last`'s report and each of
//   its side files that is there still stand as they were written (the same
//   window's export in the same second): the report is replaced whole;
// - otherwise the report takes `path` if neither it nor any of its side
//   names is taken, or else the first such free one of NAME-2.txt,
//   NAME-3.txt, ..., each taken only where no file is, so that another copy
//   of the program exporting at the same moment keeps its own files.
// `last` is updated after a write. Throws CFileException naming the file
// when the report cannot be written (a file of this window's that another
// program holds locked gives sharingViolation); nothing is then left
// under any name.
CString WriteReportFile(const CString& path, const CString& listing, const CString& verdict,
                        const CString& summary, WrittenReport* last,
                        const std::vector<std::string>& sideExtensions = {});

// Writes `bytes` beside the report `last` has just written, under its name
// with `extension` (SidePath), whole or not at all, as the report is: a
// temporary file, flushed, then named; the side file of `last`'s export
// before, still as it was written, is replaced whole, any other file is
// never. Records it in `last`. Throws CFileException naming the file when it
// cannot be written (the name taken by another meanwhile gives
// fileExists); nothing is then left.
void WriteSideFile(const std::string& extension, const std::string& bytes, WrittenReport* last);
