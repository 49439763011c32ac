// CMenu: a menu as a list of items. The window layer keeps each window's
// system menu as one and shows it as a pop-up (platform/window/system_menu.h).
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include <vector>

#include "platform/files/cstring.h"
#include "platform/kernel/win_types.h"

inline constexpr UINT MF_STRING = 0x0000;
inline constexpr UINT MF_ENABLED = 0x0000;
inline constexpr UINT MF_GRAYED = 0x0001;
inline constexpr UINT MF_DISABLED = 0x0002;
inline constexpr UINT MF_BYCOMMAND = 0x0000;
inline constexpr UINT MF_BYPOSITION = 0x0400;
inline constexpr UINT MF_SEPARATOR = 0x0800;

class CMenu {
 public:
  struct Item {
    UINT flags = MF_STRING;
    UINT id = 0;
    CString text;  // "&" marks the mnemonic; "\t" starts the shortcut text
  };

  BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCTSTR lpszNewItem = nullptr);
  // MF_BYCOMMAND or MF_BYPOSITION; MF_ENABLED (0), MF_GRAYED or MF_DISABLED.
  UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
  int GetMenuItemCount() const { return static_cast<int>(m_items.size()); }
  // The command of the item at a position; 0 for a separator, -1 (as UINT)
  // past the end.
  UINT GetMenuItemID(int nPos) const;
  int GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const;
  UINT GetMenuState(UINT nID, UINT nFlags) const;  // -1 (as UINT) when no such item

  const std::vector<Item>& Items() const { return m_items; }

 private:
  int Find(UINT nID, UINT nFlags) const;
  std::vector<Item> m_items;
};
