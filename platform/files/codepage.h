// Conversion of the program's UTF-8 text into the system code page of the
// report file, Japanese Shift_JIS as Windows defines it (code page 932).
//
// THREAD SAFETY: every function may be called from any thread.
#pragma once

#include <string>
#include <string_view>

// Converts UTF-8 text to code page 932. Each character that code page 932
// cannot hold, and each byte that is not part of valid UTF-8, becomes one
// '?'; everything else converts unchanged. No byte-order mark is added.
// `replaced`, if given, gets each character that became '?' (UTF-8; U+FFFD
// for bytes that were not UTF-8), once each, in order.
std::string Utf8ToCp932(std::string_view utf8, std::string* replaced = nullptr);
