// The version block. The numbers come from the project's version
// (CMakeLists.txt), like the about box and the report's first line.
#include "platform/files/resources.h"

const VersionInfo& ProgramVersionInfo() {
  static const VersionInfo info = {
      {ORVENDA_VERSION_MAJOR, ORVENDA_VERSION_MINOR, ORVENDA_VERSION_PATCH, 0},
      {ORVENDA_VERSION_MAJOR, ORVENDA_VERSION_MINOR, ORVENDA_VERSION_PATCH, 0},
      "Orvenda developers",
      "Orvenda (サウンドカード品質測定)",
      ORVENDA_VERSION,
      "orvenda",
      "Copyright (C) 2026 Orvenda developers",
      "orvenda",
      "Orvenda",
      ORVENDA_VERSION,
  };
  return info;
}
