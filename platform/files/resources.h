// Lookups of the program's resources (string table, icons, version block).
// The resources themselves are data in res/.
#pragma once

#include "platform/kernel/win_types.h"

// The string with that id in the string table (UTF-8), or null.
const char* FindStringResource(UINT id);

// An icon: a scalable picture (SVG text) with transparent parts, drawn at
// whatever size and scale is asked; 32 x 32 is its size on the screen.
struct IconResource {
  UINT id;
  const char* svg;
};
const IconResource* FindIconResource(UINT id);

// The version block.
struct VersionInfo {
  WORD fileVersion[4];
  WORD productVersion[4];
  const char* companyName;
  const char* fileDescription;
  const char* fileVersionText;
  const char* internalName;
  const char* legalCopyright;
  const char* originalFilename;
  const char* productName;
  const char* productVersionText;
};
const VersionInfo& ProgramVersionInfo();
