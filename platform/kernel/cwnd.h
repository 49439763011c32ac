// CWnd: the framework's window object, and the calls the program makes on
// windows.
//
// A CWnd is a C++ object; the window is the on-screen thing it is attached
// to while that exists (a dialog or one of its controls, built over Qt
// widgets by the window layer). m_hWnd is the window's handle while one is
// attached, null otherwise. A window gets its handle from the window
// registry (platform/kernel/message_queue.h), so PostMessage reaches it from any
// thread until it is destroyed.
//
// Messages reach a window's handlers through its message map
// (platform/kernel/afx_msgmap.h): WindowProc looks the message up in the map
// chain and runs the handler, else the default processing. Posted messages
// are queued to the user-interface thread's event loop and handled there
// in posting order. A CException that leaves a handler is reported with
// its ReportError(MB_ICONSTOP) and the message counts as handled.
//
// Objects that never get a window (the engines) may set m_hWnd themselves
// to the handle they post to. The object's part (its handle, its message
// map, posting and dispatch) stands on the kernel alone, so the engines
// derive from CWnd without the window layer; the operations on a window are
// the window layer's (platform/window/cwnd_window.cpp), reached through the
// WindowPeer it attaches.
//
// THREAD SAFETY: PostMessage, and reading m_hWnd, may be done from any
// thread: an engine thread may post to a window that the user is closing;
// it then reads either the handle (whose posts fail once the window is
// gone) or null. Everything else is for the user-interface thread only.
#pragma once

#include <atomic>

#include "platform/kernel/afx_msgmap.h"
#include "platform/kernel/ole_dispatch.h"
#include "platform/kernel/win_types.h"

class CMenu;
class CString;
class CDataExchange;
struct CCreateContext;
class CWnd;
namespace platform_internal {
class WindowLink;

// The window a CWnd is attached to, as the object sees it: what its
// destructor, DestroyWindow and the default processing ask of the window.
// The window layer's link implements it.
class WindowPeer {
 public:
  // The object goes: a top-level window is destroyed, a control loses its
  // object.
  virtual void ReleaseObject() = 0;
  // Destroys the window (see WindowLink::Destroy).
  virtual void DestroyWindow() = 0;
  // The default processing of a message to `wnd`'s window.
  virtual LRESULT DefaultProcessing(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;

 protected:
  ~WindowPeer() = default;
};
}  // namespace platform_internal

using LPRECT = RECT*;
using LPCRECT = const RECT*;

struct CRect : RECT {
  CRect() = default;
  CRect(LONG l, LONG t, LONG r, LONG b) : RECT{l, t, r, b} {}
  LONG Width() const { return right - left; }
  LONG Height() const { return bottom - top; }
  operator LPRECT() { return this; }         // NOLINT: like the framework's
  operator LPCRECT() const { return this; }  // NOLINT
};

// Window styles the program and its templates use.
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
inline constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;  // on a window with a caption
inline constexpr DWORD WS_EX_APPWINDOW = 0x00040000;

// Class data: the icon of the window's class.
inline constexpr int GCL_HICON = -14;
// Sets a value of the class of `window`'s window; returns the previous one.
ULONG_PTR SetClassLong(HWND window, int index, LONG_PTR value);

inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
int GetSystemMetrics(int index);

class CWnd : public CCmdTarget {
 public:
  CWnd();
  ~CWnd() override;
  CWnd(const CWnd&) = delete;
  CWnd& operator=(const CWnd&) = delete;

  std::atomic<HWND> m_hWnd{nullptr};

  HWND GetSafeHwnd() const { return m_hWnd; }
  // The object attached to a window of this layer; null for other handles.
  static CWnd* FromHandle(HWND window);

  BOOL PostMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
  LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0);

  BOOL EnableWindow(BOOL bEnable = TRUE);  // returns TRUE if it was disabled
  BOOL IsWindowEnabled() const;
  BOOL IsWindowVisible() const;
  BOOL IsIconic() const;
  CWnd* SetFocus();  // returns the window that had the focus
  static CWnd* GetFocus();
  void SetWindowText(LPCTSTR text);
  void GetWindowText(CString& text) const;
  CWnd* GetDlgItem(int nID) const;
  int GetDlgCtrlID() const;
  CWnd* GetParent() const;
  void GetClientRect(LPRECT rect) const;
  void Invalidate(BOOL bErase = TRUE);
  void UpdateWindow();
  // The window's system menu, or null when it has none.
  CMenu* GetSystemMenu(BOOL bRevert) const;
  HICON SetIcon(HICON hIcon, BOOL bBigIcon);
  HICON GetIcon(BOOL bBigIcon) const;
  virtual BOOL DestroyWindow();

  // Windows of a registered class are not offered: controls come from
  // dialog templates or from CreateControl. Returns FALSE.
  virtual BOOL Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle,
                      const RECT& rect, CWnd* pParentWnd, UINT nID,
                      CCreateContext* pContext = nullptr);

  // The control container: creates the control of class `clsid` as a child
  // of `pParentWnd` at `rect` (pixels) and attaches it to this object.
  // FALSE for a class the container does not know or a parent without a
  // window.
  BOOL CreateControl(REFCLSID clsid, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                     CWnd* pParentWnd, UINT nID);
  // Calls the control's dispatch interface: property put or get by
  // dispatch id. Arguments follow pbParamInfo (VTS_R4 only); a get with
  // vtRet VT_R4 writes a float to pvRet.
  void InvokeHelper(DISPID dwDispID, WORD wFlags, VARTYPE vtRet, void* pvRet,
                    const BYTE* pbParamInfo, ...);

  // Dialog data exchange: FALSE moves the members to the controls, TRUE
  // takes the controls into the members. FALSE when a field was refused.
  BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

  virtual LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam);
  // The default processing of the message being handled.
  LRESULT Default();

 protected:
  virtual void DoDataExchange(CDataExchange* pDX);
  virtual BOOL OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult);
  virtual BOOL OnCommand(WPARAM wParam, LPARAM lParam);
  virtual LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam);

  // Handlers with the default processing, for derived classes to call.
  void OnSysCommand(UINT nID, LPARAM lParam);
  void OnPaint();
  HCURSOR OnQueryDragIcon();

  DECLARE_MESSAGE_MAP()

 private:
  friend class platform_internal::WindowLink;
  platform_internal::WindowPeer* m_pLink = nullptr;
  const MSG* m_pCurrentMsg = nullptr;  // for Default()
};

// Runs a window's WindowProc the way the framework does for every message it
// delivers: a CException that leaves it is reported and swallowed.
LRESULT AfxCallWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam);

// void OnDestroy()
#define ON_WM_DESTROY()                                             \
  {WM_DESTROY, 0, 0, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT { \
     static_cast<ThisClass*>(t)->OnDestroy();                       \
     return 0;                                                      \
   }},
