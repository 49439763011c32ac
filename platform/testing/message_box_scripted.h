// ScriptedMessageBox: the test backend of platform/kernel/message_box.h. It shows
// nothing: it records each box and answers from a script (then IDOK for
// an OK box, IDYES for a Yes/No box). A hook may run while a box is "up".
//
// THREAD SAFETY: user-interface thread, like the boxes.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/kernel/message_box.h"

class ScriptedMessageBox final : public MessageBoxBackend {
 public:
  struct Shown {
    HWND owner;
    std::string text;
    std::string caption;
    UINT type;
  };

  void Answer(int result) { m_script.push_back(result); }
  // Runs at each box, before it is answered.
  void OnShow(std::function<void(const Shown&)> hook) { m_hook = std::move(hook); }

  const std::vector<Shown>& shown() const { return m_shown; }

  int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
    m_shown.push_back(Shown{owner, text, caption, type});
    if (m_hook) m_hook(m_shown.back());
    if (!m_script.empty()) {
      const int result = m_script.front();
      m_script.pop_front();
      return result;
    }
    return (type & MB_TYPEMASK) == MB_YESNO ? IDYES : IDOK;
  }

 private:
  std::deque<int> m_script;
  std::vector<Shown> m_shown;
  std::function<void(const Shown&)> m_hook;
  // Last: installed once the rest is built, removed before it goes (and
  // not copyable).
  Installed<MessageBoxBackend>::Scope m_installed{*this};
};
