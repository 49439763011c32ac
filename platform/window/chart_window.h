// A window of charts (platform/window/chart_content.h), over Qt Charts:
// the program says what to draw; the layer draws it in the dialogs' Gothic
// font, each panel's charts, legend and table in a column
// (platform/window/chart_views.h), the panels side by side.
//
// The window is modeless: it belongs to its owner window (it stays with it
// and never blocks it), Escape or its close box closes it. It can also be
// drawn off-screen into a PNG file.
//
// THREAD SAFETY: user-interface thread only.
#pragma once

#include <memory>
#include <string>

#include "platform/files/cstring.h"
#include "platform/kernel/win_types.h"
#include "platform/window/chart_content.h"

class ChartWindow {
 public:
  ChartWindow();
  ~ChartWindow();
  ChartWindow(const ChartWindow&) = delete;
  ChartWindow& operator=(const ChartWindow&) = delete;

  // Shows the content in a window of `owner` (a top-level window of the
  // layer), or replaces what an open one shows and brings it forward.
  void Show(HWND owner, const ChartContent& content);
  void Close();
  bool IsOpen() const;
  CString Title() const;

  // Draws `content` at the window's size as the bytes of a PNG file; empty
  // when it could not be drawn.
  static std::string PngBytes(const ChartContent& content);
  // The same into a file; FALSE when it could not be written.
  static BOOL SavePng(const ChartContent& content, const char* path);

 private:
  struct Impl;
  std::unique_ptr<Impl> m_impl;
};
