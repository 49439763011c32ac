/*
 * Chooses between two message texts by reading the environment anew at each call.
 */
#include "app/user_language.h"

#include <cstdlib>
#include <string_view>

bool JapaneseMessages() {
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    // An empty variable is passed over like an unset one.
    if (value && *value) return std::string_view(value).substr(0, 2) == "ja";
  }
  return false;
}

const char* Tr(const char* japanese, const char* english) {
  return JapaneseMessages() ? japanese : english;
}
