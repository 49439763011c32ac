// CTime: a point of wall-clock time, read in the machine's local time zone.
//
// The current time comes from the installed wall clock: the machine's own
// (the default), or FixedWallClock (platform/testing/wall_clock_fixed.h) in tests.
//
// THREAD SAFETY: a CTime is a value. GetCurrentTime and installing a wall clock may be
// called from any thread; install a wall clock before the threads that
// read it start.
#pragma once

#include <ctime>

#include "platform/files/cstring.h"
#include "platform/kernel/installed.h"

class WallClock {
 public:
  virtual ~WallClock() = default;
  // Seconds since 1970-01-01 00:00:00 UTC.
  virtual std::time_t Now() = 0;
};

// The installed wall clock (platform/kernel/installed.h); by default the
// machine's.
template <>
WallClock& InstalledDefault<WallClock>();
inline WallClock& CurrentWallClock() { return Installed<WallClock>::Current(); }

class CTime {
 public:
  CTime() = default;
  explicit CTime(std::time_t time) : m_time(time) {}

  static CTime GetCurrentTime();

  std::time_t GetTime() const { return m_time; }
  // Local-time fields: year (e.g. 2024), month 1-12, day 1-31, hour 0-23,
  // minute 0-59, second 0-59 (60 on a leap second).
  int GetYear() const;
  int GetMonth() const;
  int GetDay() const;
  int GetHour() const;
  int GetMinute() const;
  int GetSecond() const;

  // strftime-style formatting of the local time, in the C locale.
  CString Format(const char* format) const;

 private:
  std::tm Local() const;
  std::time_t m_time = 0;
};
