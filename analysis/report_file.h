// The report file: its name and folder, the summary at its end, and
// writing it in the report's code page (Shift_JIS, code page 932).
//
// THREAD SAFETY: plain functions; the caller's strings are only read.
#pragma once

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

// The report that a window's export wrote last: the path the export asked
// for, the path it wrote, and the written file's identity.
struct WrittenReport {
  CString requested;
  CString path;
  CFileIdentity identity;
};

// Writes listing, verdict and summary, one after the other, in code page
// 932 (a character the code page cannot hold is written as '?'), as a
// file that appears whole or not at all; returns the path written. Lines
// end in CR LF; any other control character, a lone CR or LF included, is
// left out, so that no text breaks a line of the report.
//
// No file that this window did not just write is ever replaced:
// - `path` is the name `last` asked for and `last`'s file still stands as
//   it was written (the same window's export in the same second): that
//   file is replaced whole;
// - otherwise the report takes `path` if no file has that name, or else
//   the first free one of NAME-2.txt, NAME-3.txt, ..., each taken only
//   where no file is, so that another copy of the program exporting at
//   the same moment keeps its own report.
// `last` is updated after a write. Throws CFileException naming the file
// when the report cannot be written (a file of this window's that another
// program holds locked gives sharingViolation); nothing is then left
// under any name.
CString WriteReportFile(const CString& path, const CString& listing, const CString& verdict,
                        const CString& summary, WrittenReport* last);
