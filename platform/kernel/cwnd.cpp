// CWnd, the object part: message dispatch through the message map, and
// what the object asks of its window through the window layer's peer.
#include "platform/kernel/cwnd.h"

#include "platform/kernel/exception.h"
#include "platform/kernel/message_queue.h"

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
END_MESSAGE_MAP()

CWnd::CWnd() = default;

// The link is null for an object without a window.
CWnd::~CWnd() {
  if (m_pLink) m_pLink->ReleaseObject();
}

BOOL CWnd::DestroyWindow() {
  if (!m_pLink) return FALSE;
  m_pLink->DestroyWindow();
  return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  return m_pLink ? m_pLink->DefaultProcessing(this, message, wParam, lParam) : 0;
}

// Goes through the handle and the queue, whereas SendMessage runs WindowProc on this object
// directly, before returning and on the caller's thread.
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return ::PostMessage(m_hWnd, message, wParam, lParam);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  return AfxCallWndProc(this, message, wParam, lParam);
}

LRESULT AfxCallWndProc(CWnd* wnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (!wnd) return 0;
  try {
    return wnd->WindowProc(message, wParam, lParam);
  } catch (CException& e) {
    e.ReportError(MB_ICONSTOP);
  } catch (CException* e) {
    e->ReportError(MB_ICONSTOP);
    delete e;
  }
  return 0;
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  MSG current;
  current.hwnd = m_hWnd;
  current.message = message;
  current.wParam = wParam;
  current.lParam = lParam;
  const MSG* outer = m_pCurrentMsg;
  m_pCurrentMsg = &current;
  // Handlers may send further messages to the same window, so the outer message is put back on
  // leaving. A destructor does it because a handler may also leave by an exception.
  struct Restore {
    CWnd* self;
    const MSG* outer;
    ~Restore() { self->m_pCurrentMsg = outer; }
  } restore{this, outer};

  LRESULT result = 0;
  if (!OnWndMsg(message, wParam, lParam, &result)) result = DefWindowProc(message, wParam, lParam);
  return result;
}

LRESULT CWnd::Default() {
  // Outside WindowProc there is no current message, and the result is 0.
  if (!m_pCurrentMsg) return 0;
  const MSG m = *m_pCurrentMsg;
  return DefWindowProc(m.message, m.wParam, m.lParam);
}

BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
  if (message == WM_COMMAND) {
    // A command without a handler returns FALSE here, so WindowProc passes it to the default
    // processing.
    if (!OnCommand(wParam, lParam)) return FALSE;
    *pResult = 0;
    return TRUE;
  }
  const AFX_MSGMAP_ENTRY* entry = FindMessageEntry(message, 0, 0);
  if (!entry) return FALSE;
  *pResult = entry->pfn(this, wParam, lParam);
  return TRUE;
}

// The low word is the id, the high word the notification code: 0x000203E9 means id 1001 with code
// 2.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM) { return OnCmdMsg(LOWORD(wParam), HIWORD(wParam)); }

void CWnd::DoDataExchange(CDataExchange*) {}

void CWnd::OnSysCommand(UINT nID, LPARAM lParam) { DefWindowProc(WM_SYSCOMMAND, nID, lParam); }

void CWnd::OnPaint() { DefWindowProc(WM_PAINT, 0, 0); }

HCURSOR CWnd::OnQueryDragIcon() {
  return reinterpret_cast<HCURSOR>(DefWindowProc(WM_QUERYDRAGICON, 0, 0));
}

BOOL CWnd::Create(LPCTSTR, LPCTSTR, DWORD, const RECT&, CWnd*, UINT, CCreateContext*) {
  return FALSE;
}
