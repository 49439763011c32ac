/*
 * Asks Qt for the documents folder and returns it as UTF-8.
 */
#include "platform/window/user_folders.h"

#include <QStandardPaths>

std::string DocumentsFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation).toStdString();
}
