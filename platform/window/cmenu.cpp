/*
 * Keeps a menu as a vector of items in the order they were appended, and looks them up by position
 * or, through Find, by command.
 */
#include "platform/window/cmenu.h"

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCTSTR lpszNewItem) {
  Item item;
  item.flags = nFlags;
  if (!(nFlags & MF_SEPARATOR)) {
    item.id = static_cast<UINT>(nIDNewItem);
    item.text = lpszNewItem ? lpszNewItem : "";
  }
  m_items.push_back(std::move(item));
  return TRUE;
}

int CMenu::Find(UINT nID, UINT nFlags) const {
  if (nFlags & MF_BYPOSITION) {
    return nID < m_items.size() ? static_cast<int>(nID) : -1;
  }
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    // Separators keep id 0, so without this test a search for command 0 would stop at one. The
    // first match wins when ids repeat.
    if (!(m_items[i].flags & MF_SEPARATOR) && m_items[i].id == nID) return static_cast<int>(i);
  }
  return -1;
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
  const int i = Find(nIDEnableItem, nEnable);
  if (i < 0) return static_cast<UINT>(-1);
  Item& item = m_items[static_cast<std::size_t>(i)];
  const UINT previous = item.flags & (MF_GRAYED | MF_DISABLED);
  // Clearing both bits first is what makes MF_ENABLED, which is 0, enable an item: flags 0x0001
  // with nEnable 0x0400 become 0, and 1 is returned.
  item.flags = (item.flags & ~(MF_GRAYED | MF_DISABLED)) | (nEnable & (MF_GRAYED | MF_DISABLED));
  return previous;
}

UINT CMenu::GetMenuItemID(int nPos) const {
  if (nPos < 0 || static_cast<std::size_t>(nPos) >= m_items.size()) return static_cast<UINT>(-1);
  return m_items[static_cast<std::size_t>(nPos)].id;
}

int CMenu::GetMenuString(UINT nIDItem, CString& rString, UINT nFlags) const {
  const int i = Find(nIDItem, nFlags);
  rString = i < 0 ? CString() : m_items[static_cast<std::size_t>(i)].text;
  return rString.GetLength();
}

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const {
  const int i = Find(nID, nFlags);
  return i < 0 ? static_cast<UINT>(-1) : m_items[static_cast<std::size_t>(i)].flags;
}
