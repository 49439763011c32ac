// CString: the framework's string, built by formatting and appending.
//
// The program holds all of its text as UTF-8 and converts at the edges:
// to UTF-16 for the widgets, to code page 932 for the report file. Lengths
// and indexes are in bytes of that UTF-8 text.
//
// Format() always uses the C locale's conventions (a '.' decimal point),
// whatever the user's locale, so numbers read the same everywhere.
//
// THREAD SAFETY: a CString is a value; distinct objects may be used from
// different threads, one object from one thread at a time.
#pragma once

#include <string>
#include <string_view>

class CString {
 public:
  CString() = default;
  CString(const char* text) : m_text(text ? text : "") {}  // NOLINT: implicit like the framework's
  CString(std::string text) : m_text(std::move(text)) {}   // NOLINT
  CString(std::string_view text) : m_text(text) {}         // NOLINT

  int GetLength() const { return static_cast<int>(m_text.size()); }
  bool IsEmpty() const { return m_text.empty(); }
  void Empty() { m_text.clear(); }

  // printf-style formatting into this string, replacing its content.
  void Format(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Loads string resource `id` from the program's string table; FALSE and
  // an empty string when there is none.
  int LoadString(unsigned int id);

  CString& operator+=(const CString& other) {
    m_text += other.m_text;
    return *this;
  }
  CString& operator+=(const char* other) {
    m_text += other ? other : "";
    return *this;
  }
  CString& operator+=(char c) {
    m_text += c;
    return *this;
  }

  operator const char*() const { return m_text.c_str(); }  // NOLINT: LPCTSTR like the framework's
  const char* c_str() const { return m_text.c_str(); }
  const std::string& str() const { return m_text; }

  friend bool operator==(const CString& a, const CString& b) { return a.m_text == b.m_text; }
  friend bool operator==(const CString& a, const char* b) { return a.m_text == (b ? b : ""); }
  friend CString operator+(CString a, const CString& b) { return a += b; }
  friend CString operator+(CString a, const char* b) { return a += b; }
  friend CString operator+(const char* a, const CString& b) { return CString(a) += b; }

 private:
  std::string m_text;
};

// printf-style formatting in the C locale into a std::string.
std::string FormatC(const char* format, ...) __attribute__((format(printf, 1, 2)));
