// Device names for the capability records: UTF-8, zero-terminated, at most
// MAXPNAMELEN - 1 characters (not bytes), cut at a character boundary so
// that no partial character is left at the end.
#pragma once

#include <cstddef>
#include <string_view>

// Copies `name` into `dst` (capacity `capacity` bytes, at least 1), keeping
// at most MAXPNAMELEN - 1 characters and capacity - 1 bytes, never
// splitting a UTF-8 sequence.
void CopyDeviceName(char* dst, std::size_t capacity, std::string_view name);
