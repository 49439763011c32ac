/*
 * Formats printf-style text by C locale rules. CString::Format and FormatC only collect the
 * variable arguments; VFormatC does the work, switching the calling thread's locale and restoring
 * it before returning.
 */
#include "platform/files/cstring.h"

#include <locale.h>

#include <clocale>
#include <cstdarg>
#include <cstdio>

namespace {

locale_t CLocale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

std::string VFormatC(const char* format, va_list args) {
  // uselocale() is per thread, so this does not disturb other threads.
  const locale_t previous = uselocale(CLocale());
  va_list copy;
  // Measuring uses up a va_list, so it runs on a copy and `args` stays unread for the second pass.
  va_copy(copy, args);
  char small[256];
  const int needed = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  std::string out;
  if (needed < 0) {
    out.clear();
  } else if (static_cast<size_t>(needed) < sizeof small) {
    out.assign(small, static_cast<size_t>(needed));
  } else {
    // vsnprintf also writes a terminating zero: 300 characters need 301 bytes, trimmed back to 300
    // below.
    out.resize(static_cast<size_t>(needed) + 1);
    std::vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(needed));
  }
  uselocale(previous);
  return out;
}

}  // namespace

void CString::Format(const char* format, ...) {
  va_list args;
  va_start(args, format);
  // The result is complete before it replaces m_text, so an argument may point into this string's
  // own text.
  m_text = VFormatC(format, args);
  va_end(args);
}

std::string FormatC(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::string out = VFormatC(format, args);
  va_end(args);
  return out;
}
