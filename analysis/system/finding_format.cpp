/*
 * Renders numbers through std::to_chars, which ignores the locale, and builds durations on it by
 * scaling nanoseconds to milliseconds.
 */
#include "analysis/system/finding_format.h"

#include <charconv>

std::string Fixed(double value, int decimals) {
  char buffer[64];
  const auto r =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, decimals);
  return std::string(buffer, r.ptr);
}

std::string Duration(std::int64_t ns) {
  return Fixed(static_cast<double>(ns) / 1e6, ns >= 1'000'000 ? 1 : 3) + " ms";
}
