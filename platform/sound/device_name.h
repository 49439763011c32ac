// Device names for the capability records: UTF-8, zero-terminated, cut at a
// character boundary so that no partial character is left at the end.
#pragma once

#include <cstddef>
#include <string_view>

// Copies `name` into `dst` (capacity `capacity` bytes, at least 1), keeping
// at most capacity - 1 bytes and never splitting a UTF-8 sequence.
void CopyDeviceName(char* dst, std::size_t capacity, std::string_view name);
