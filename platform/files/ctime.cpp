/*
 * Reads the time from the installed wall clock and breaks it down in the local time zone. The
 * field getters and Format all go through Local, which converts the stored seconds anew on each
 * call.
 */
#include "platform/files/ctime.h"

#include <locale.h>

namespace {

class SystemWallClock final : public WallClock {
 public:
  std::time_t Now() override { return std::time(nullptr); }
};

SystemWallClock g_systemClock;
}  // namespace

template <>
WallClock& InstalledDefault<WallClock>() {
  return g_systemClock;
}

CTime CTime::GetCurrentTime() { return CTime(CurrentWallClock().Now()); }

std::tm CTime::Local() const {
  std::tm fields{};
  localtime_r(&m_time, &fields);
  return fields;
}

// tm_year counts from 1900 and tm_mon from 0, so 124 and 0 mean January 2024.
int CTime::GetYear() const { return Local().tm_year + 1900; }
int CTime::GetMonth() const { return Local().tm_mon + 1; }
int CTime::GetDay() const { return Local().tm_mday; }
int CTime::GetHour() const { return Local().tm_hour; }
int CTime::GetMinute() const { return Local().tm_min; }
int CTime::GetSecond() const { return Local().tm_sec; }

CString CTime::Format(const char* format) const {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const std::tm fields = Local();
  char buffer[256];
  // strftime_l returns 0 when the text and its zero exceed the buffer; the result is then empty,
  // not cut.
  const size_t n = strftime_l(buffer, sizeof buffer, format, &fields, c);
  return CString(std::string(buffer, n));
}
