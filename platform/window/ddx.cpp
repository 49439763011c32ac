/*
 * Moves values between dialog controls and members, in the direction that m_bSaveAndValidate
 * gives. Each exchange first finds its control, then either writes the value as text or parses the
 * control's text. A missing control or bad text throws out of the exchange, and CWnd::UpdateData
 * turns that into FALSE.
 */
#include "platform/window/ddx.h"

#include <locale.h>

#include <cerrno>
#include <cfloat>
#include <clocale>
#include <cstdlib>

#include "platform/window/window_link.h"

namespace {

// Sets a control's text only when it changes, so a refresh does not disturb
// a field whose value stayed the same.
void SetText(CWnd* control, const CString& text) {
  CString current;
  control->GetWindowText(current);
  if (!(current == text)) control->SetWindowText(text);
}

CString GetText(CWnd* control) {
  CString text;
  control->GetWindowText(text);
  return text;
}

// Parses in the C locale, whatever the user's; the whole text must be a
// number apart from surrounding blanks.
template <typename T, typename Parse>
bool ParseC(const CString& text, T& out, Parse parse) {
  // Created at the first call and kept for the life of the process.
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  const locale_t previous = uselocale(c);
  const char* begin = text.c_str();
  char* end = nullptr;
  // The strto functions report overflow only through errno and never clear it, so it is zeroed
  // before the call and read before uselocale could change it.
  errno = 0;
  const auto value = parse(begin, &end);
  const bool range = errno == 0;
  uselocale(previous);
  // The user's locale is back in place before any return. An empty text fails here because nothing
  // was consumed; "12 " passes and "12x" fails below.
  if (end == begin || !range) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  // Written only after every check, so a failed parse leaves the caller's value as it was.
  out = static_cast<T>(value);
  return true;
}

}  // namespace

CWnd* CDataExchange::PrepareCtrl(int nIDC) {
  CWnd* control = m_pDlgWnd ? m_pDlgWnd->GetDlgItem(nIDC) : nullptr;
  if (!control) Fail();
  return control;
}

void CDataExchange::Fail() { throw DataExchangeFailure{}; }

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
  if (rControl.m_hWnd) return;  // attached by an earlier exchange
  CWnd* control = pDX->PrepareCtrl(nIDC);
  platform_internal::WindowLink::Of(control)->Attach(&rControl);
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
  CWnd* control = pDX->PrepareCtrl(nIDC);
  if (pDX->m_bSaveAndValidate) {
    value = GetText(control);
  } else {
    SetText(control, value);
  }
}

void DDX_Text(CDataExchange* pDX, int nIDC, long& value) {
  CWnd* control = pDX->PrepareCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    SetText(control, FormatC("%ld", value));
    return;
  }
  auto parse = [](const char* s, char** end) { return std::strtol(s, end, 10); };
  if (!ParseC(GetText(control), value, parse)) pDX->Fail();
}

void DDX_Text(CDataExchange* pDX, int nIDC, DWORD& value) {
  CWnd* control = pDX->PrepareCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    SetText(control, FormatC("%u", static_cast<unsigned>(value)));
    return;
  }
  const CString text = GetText(control);
  const char* first = text.c_str();
  while (*first == ' ' || *first == '\t') ++first;
  auto parse = [](const char* s, char** end) { return std::strtoul(s, end, 10); };
  unsigned long parsed = 0;
  // strtoul accepts a minus sign and wraps the result, so "-18446744073709551615" would come out
  // as 1 with a 64-bit long; hence the separate test. With such a long, 4294967295 is the largest
  // value accepted.
  if (*first == '-' || !ParseC(text, parsed, parse) || parsed > 0xFFFFFFFFul) pDX->Fail();
  value = static_cast<DWORD>(parsed);
}

void DDX_Text(CDataExchange* pDX, int nIDC, float& value) {
  CWnd* control = pDX->PrepareCtrl(nIDC);
  if (!pDX->m_bSaveAndValidate) {
    SetText(control, FormatC("%.*g", FLT_DIG, static_cast<double>(value)));
    return;
  }
  double parsed = 0;
  auto parse = [](const char* s, char** end) { return std::strtod(s, end); };
  // The text is parsed as a double, so the float range needs its own test: "1e39" fits a double
  // but fails here.
  if (!ParseC(GetText(control), parsed, parse) || parsed > FLT_MAX || parsed < -FLT_MAX) {
    pDX->Fail();
  }
  value = static_cast<float>(parsed);
}
