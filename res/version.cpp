// The version block.
#include "platform/files/resources.h"

const VersionInfo& ProgramVersionInfo() {
  static const VersionInfo info = {
      {2, 0, 1, 0},
      {2, 0, 1, 0},
      "Orvenda developers",
      "Orvenda (サウンドカード品質測定)",
      "2.0.1",
      "orvenda",
      "Copyright (C) Orvenda developers",
      "orvenda",
      "Orvenda",
      "2.0.1",
  };
  return info;
}
