// The report file: its name and folder, the summary at its end, and
// writing it in the report's code page (Shift_JIS, code page 932).
//
// THREAD SAFETY: plain functions; the caller's strings are only read.
#pragma once

#include "platform/files/cstring.h"
#include "platform/files/ctime.h"

// The file name for an export at `time`: local year, month, day, hour,
// minute and second as 14 digits, then ".txt".
CString ReportFileName(const CTime& time);

// `fileName` in the folder of the executable whose full path is
// `modulePath`.
CString ReportPath(const char* modulePath, const CString& fileName);

// The two summary lines, each after a line break: averages in ms and
// errors in percent.
CString ReportSummary(float recAverage, float recError, float playAverage, float playError);

// Writes listing, verdict and summary, one after the other, to `path` in
// code page 932; a character the code page cannot hold is written as '?'.
// A file already there is replaced whole. Throws CFileException when the
// file cannot be created, opened or written.
void WriteReportFile(const CString& path, const CString& listing, const CString& verdict,
                     const CString& summary);
