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
std::string Utf8ToCp932(std::string_view utf8);
