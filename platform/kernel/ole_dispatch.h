// The few pieces of the control container's dispatch interface that the
// program uses: property puts (and gets) of single-precision floats by
// dispatch id, and class identifiers of controls.
#pragma once

#include "platform/kernel/win_types.h"

using DISPID = LONG;
using VARTYPE = unsigned short;

inline constexpr VARTYPE VT_EMPTY = 0;
inline constexpr VARTYPE VT_R4 = 4;

// Parameter lists of InvokeHelper: one byte per argument, zero-terminated.
// Usable as an array initialiser: static BYTE parms[] = VTS_R4;
#define VTS_R4 "\x04"

inline constexpr WORD DISPATCH_PROPERTYGET = 0x2;
inline constexpr WORD DISPATCH_PROPERTYPUT = 0x4;

struct CLSID {
  DWORD Data1 = 0;
  WORD Data2 = 0;
  WORD Data3 = 0;
  BYTE Data4[8] = {};
};
using REFCLSID = const CLSID&;

inline bool operator==(const CLSID& a, const CLSID& b) {
  if (a.Data1 != b.Data1 || a.Data2 != b.Data2 || a.Data3 != b.Data3) return false;
  for (int i = 0; i < 8; ++i) {
    if (a.Data4[i] != b.Data4[i]) return false;
  }
  return true;
}

// The ProgressBar control of the common controls:
// {35053A22-8589-11D1-B16A-00C0F0283628}. The container maps it to a
// horizontal progress bar with float Min (id 2), Max (id 1) and Value (id 5).
inline constexpr CLSID CLSID_ProgressBar = {
    0x35053A22, 0x8589, 0x11D1, {0xB1, 0x6A, 0x00, 0xC0, 0xF0, 0x28, 0x36, 0x28}};
