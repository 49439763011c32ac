// Dialog templates: a dialog and its controls as data, with positions and
// sizes in dialog units. The templates themselves live in res/.
#pragma once

#include <cstddef>

#include "platform/kernel/cwnd.h"
#include "platform/kernel/ole_dispatch.h"
#include "platform/kernel/win_types.h"

// Dialog styles.
inline constexpr DWORD DS_SYSMODAL = 0x0002;
inline constexpr DWORD DS_3DLOOK = 0x0004;
inline constexpr DWORD DS_MODALFRAME = 0x0080;
inline constexpr DWORD DS_SETFOREGROUND = 0x0200;

// Control styles.
inline constexpr DWORD BS_PUSHBUTTON = 0x0000;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x0001;
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_RIGHT = 0x0002;  // one-line fields: text at the right edge
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr DWORD ES_READONLY = 0x0800;
inline constexpr DWORD ES_WANTRETURN = 0x1000;
inline constexpr DWORD SS_LEFT = 0x0000;
inline constexpr DWORD SS_CENTER = 0x0001;
inline constexpr DWORD SS_RIGHT = 0x0002;
inline constexpr DWORD SS_ICON = 0x0003;
inline constexpr DWORD SS_TYPEMASK = 0x001F;
inline constexpr DWORD SS_NOPREFIX = 0x0080;

enum class ControlClass { Button, Edit, Static, OleControl };

struct DialogControl {
  int id;  // -1 for controls the program never addresses
  ControlClass cls;
  const char* text;  // UTF-8; for an icon, unused
  DWORD style;       // WS_ and the class's own styles
  short x, y, cx, cy;
  UINT image = 0;                // SS_ICON: the icon resource
  const CLSID* clsid = nullptr;  // OleControl: the control's class
};

struct DialogTemplate {
  UINT id;
  DWORD style;  // WS_ and DS_ styles of the dialog
  DWORD exStyle;
  short cx, cy;
  const char* caption;
  const char* fontFace;
  int pointSize;
  const DialogControl* controls;
  std::size_t controlCount;
};

// The template with that resource id, or null. Defined with the resources.
const DialogTemplate* FindDialogTemplate(UINT id);
