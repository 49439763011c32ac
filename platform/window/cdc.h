// Device contexts: CDC draws into a window, CPaintDC while the window
// paints itself (in its WM_PAINT handler).
//
// THREAD SAFETY: user-interface thread.
#pragma once

#include "platform/kernel/cwnd.h"

struct HDC__;
using HDC = HDC__*;

BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

class CDC {
 public:
  CDC() = default;
  virtual ~CDC() = default;
  CDC(const CDC&) = delete;
  CDC& operator=(const CDC&) = delete;

  HDC GetSafeHdc() const { return m_hDC; }
  BOOL DrawIcon(int x, int y, HICON hIcon) { return ::DrawIcon(m_hDC, x, y, hIcon); }

  HDC m_hDC = nullptr;
};

// Opened in a WM_PAINT handler, it draws into the window that is being
// painted. Opened anywhere else it has nothing to paint and draws nothing.
class CPaintDC : public CDC {
 public:
  explicit CPaintDC(CWnd* pWnd);
  ~CPaintDC() override;

 private:
  HWND m_hWnd = nullptr;
};
