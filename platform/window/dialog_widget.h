// The top-level widget of a dialog: it turns Qt's input into the dialog's
// messages (keys, the close box, the right click, painting).
#pragma once

#include <QWidget>

namespace platform_internal {

class WindowLink;

class DialogWidget final : public QWidget {
 public:
  DialogWidget(QWidget* owner, Qt::WindowFlags flags);

  void SetLink(WindowLink* link) { m_link = link; }
  void SetDefaultId(int id) { m_defaultId = id; }
  // Lets the dialog see a control's keys before the control does.
  void WatchKeys(QWidget* control);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  void paintEvent(QPaintEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The dialog manager's keys; true when the key was used.
  bool DialogKey(QKeyEvent* e);
  void PressEnter();
  WindowLink* m_link = nullptr;
  int m_defaultId = 0;
};

}  // namespace platform_internal
