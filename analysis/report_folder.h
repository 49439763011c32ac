// The folder an export writes its report into.
//
// THREAD SAFETY: plain functions; the folders are looked at, and the
// documents folder's Orvenda may be made.
#pragma once

#include "platform/files/cstring.h"

struct ReportFolder {
  CString folder;
  // True for the program's own folder, which the question names by the
  // words "Orvendaをインストールしたフォルダ"; any other is named by its path.
  bool programFolder = true;
};

// The program's own folder (`programFolder`, that of its executable) when a
// file can be made there and it is not in a tree of installed programs
// (/usr, /opt, /bin, /sbin), which hold no files of a user even where the
// user may write; else `documentsFolder`/Orvenda, made if missing, whether
// or not a file can be made there (the export then fails and names that
// folder, the one the report was meant for); without a documents folder,
// the program's folder again, where the export then fails and says so.
ReportFolder ChooseReportFolder(const CString& programFolder, const CString& documentsFolder);
