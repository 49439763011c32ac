// The user's own folders, as the desktop names them.
//
// THREAD SAFETY: any thread.
#pragma once

#include <string>

// The user's documents folder (XDG_DOCUMENTS_DIR, which follows the
// desktop's language, e.g. ~/ドキュメント; else ~/Documents), or "" when
// there is none.
std::string DocumentsFolder();
