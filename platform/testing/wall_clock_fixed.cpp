/*
 * Builds a time from local calendar fields through mktime.
 */
#include "platform/testing/wall_clock_fixed.h"

std::time_t FixedWallClock::LocalTime(int year, int month, int day, int hour, int minute,
                                      int second) {
  std::tm fields{};
  fields.tm_year = year - 1900;
  fields.tm_mon = month - 1;
  fields.tm_mday = day;
  fields.tm_hour = hour;
  fields.tm_min = minute;
  fields.tm_sec = second;
  // Negative: mktime itself works out whether daylight saving applies then.
  fields.tm_isdst = -1;
  return std::mktime(&fields);
}
