// Helpers for driving the real dialogs in tests: modal loops run by steps
// that act on each dialog as it comes up, keys, and a silent beep.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>
#include <QTimer>
#include <deque>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/window/cdialog.h"
#include "platform/window/window_link.h"

namespace ui_test {

// The modal dialog that is up now and active (has the keyboard), or null.
inline CDialog* ActiveDialog() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isActiveWindow()) return nullptr;
  auto* link = platform_internal::WindowLink::FromWidget(w);
  return link ? dynamic_cast<CDialog*>(link->Target()) : nullptr;
}

inline QWidget* WidgetOf(const CWnd* wnd) {
  auto* link = platform_internal::WindowLink::Of(wnd);
  return link ? link->Widget() : nullptr;
}

// Clicks the push button `id` of a dialog, as the mouse would.
inline void Click(CWnd& dlg, int id) {
  auto* button = qobject_cast<QPushButton*>(WidgetOf(dlg.GetDlgItem(id)));
  ASSERT_NE(button, nullptr);
  button->click();
}

// Runs one step for each modal dialog as it comes up, in order. A guarding
// driver cancels a dialog that comes up with no step left and counts it as
// unexpected; any other driver stops once its steps are done.
class ModalDriver {
 public:
  using Step = std::function<void(CDialog&)>;

  explicit ModalDriver(bool guard = true) : m_guard(guard) {
    // Only dialogs that come up from now on.
    for (auto* link : platform_internal::TopLevelLinks()) m_seen.insert(link->Handle());
    QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
    m_timer.start(1);
  }
  ~ModalDriver() { m_timer.stop(); }

  ModalDriver& Then(Step step) {
    m_steps.push_back(std::move(step));
    return *this;
  }
  int unexpected() const { return m_unexpected; }
  bool done() const { return m_steps.empty(); }

 private:
  void Poll() {
    CDialog* dlg = ActiveDialog();
    if (!dlg || m_seen.count(dlg->m_hWnd)) return;
    if (m_steps.empty() && !m_guard) return;
    m_seen.insert(dlg->m_hWnd);
    if (m_steps.empty()) {
      if (!m_guard) return;
      ++m_unexpected;
      dlg->EndDialog(IDCANCEL);
      return;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    if (m_steps.empty() && !m_guard) m_timer.stop();
    step(*dlg);
  }

  QTimer m_timer;
  std::deque<Step> m_steps;
  std::set<HWND> m_seen;
  int m_unexpected = 0;
  bool m_guard;
};

// Runs `dlg` modally; `whileUp` runs once it is up and active, and then
// the dialog is cancelled unless `whileUp` ended it. Returns DoModal's
// result.
inline INT_PTR RunModal(CDialog& dlg, std::function<void()> whileUp) {
  ModalDriver driver(false);
  driver.Then([whileUp, &dlg](CDialog&) {
    whileUp();
    if (dlg.m_hWnd && dlg.IsWindowVisible()) dlg.EndDialog(IDCANCEL);
  });
  const INT_PTR result = dlg.DoModal();
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0);
  return result;
}

// A key press and release, as the keyboard would deliver it to the widget
// that has the focus (or to `target`).
inline void PressKey(int key, Qt::KeyboardModifiers mods = Qt::NoModifier, QString text = {},
                     QWidget* target = nullptr) {
  QWidget* w = target ? target : QApplication::focusWidget();
  if (!w) w = QApplication::activeModalWidget();
  ASSERT_NE(w, nullptr) << "no widget to take the key";
  QKeyEvent press(QEvent::KeyPress, key, mods, text);
  QApplication::sendEvent(w, &press);
  QKeyEvent release(QEvent::KeyRelease, key, mods, text);
  QApplication::sendEvent(w, &release);
}

// Types text into the focused widget.
inline void TypeText(const QString& text) {
  for (QChar c : text) PressKey(0, Qt::NoModifier, QString(c));
}

// Handles what is queued for the user-interface thread now.
inline void ProcessEvents() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

inline std::string TextOf(const CWnd* wnd) {
  CString text;
  if (wnd) wnd->GetWindowText(text);
  return text.str();
}

}  // namespace ui_test
