// Numbers in the findings' texts: fixed decimals with a point, whatever
// the program's locale.
#pragma once

#include <cstdint>
#include <string>

// `value` with `decimals` digits after the point.
std::string Fixed(double value, int decimals);
// Nanoseconds as milliseconds: "7.1 ms" from 1 ms on, "0.053 ms" below.
std::string Duration(std::int64_t ns);
