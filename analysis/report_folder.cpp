#include "analysis/report_folder.h"

#include <string>
#include <string_view>

#include "platform/files/folders.h"

namespace {

bool InInstalledTree(std::string_view folder) {
  for (std::string_view tree : {"/usr/", "/opt/", "/bin/", "/sbin/"}) {
    if (folder.substr(0, tree.size()) == tree || folder == tree.substr(0, tree.size() - 1)) {
      return true;
    }
  }
  return false;
}

}  // namespace

ReportFolder ChooseReportFolder(const CString& programFolder, const CString& documentsFolder) {
  const std::string own = programFolder.str();
  if (!InInstalledTree(own) && CanCreateFileIn(own)) return {programFolder, true};
  if (documentsFolder.IsEmpty()) return {programFolder, true};
  std::string documents = documentsFolder.str();
  if (documents.back() != '/') documents += '/';
  const std::string folder = documents + "Orvenda";
  // Where neither can take a file, the documents' is the one the report was
  // meant for: the export's error names it.
  MakeFolders(folder);
  return {CString(folder), false};
}
