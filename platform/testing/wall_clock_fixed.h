// Test backend of the wall clock (platform/files/ctime.h): a time that stands
// still until the test sets another.
//
// THREAD SAFETY: Set and Now may be called from any thread.
#pragma once

#include <atomic>

#include "platform/files/ctime.h"

class FixedWallClock final : public WallClock {
 public:
  explicit FixedWallClock(std::time_t time = 0) : m_time(time) {}
  // The moment that reads as the given local date and time.
  static std::time_t LocalTime(int year, int month, int day, int hour, int minute, int second);

  std::time_t Now() override { return m_time.load(); }
  void Set(std::time_t time) { m_time.store(time); }

 private:
  std::atomic<std::time_t> m_time;
};

// Installs a wall clock for the lifetime of the object.
using ScopedWallClock = Installed<WallClock>::Scope;
