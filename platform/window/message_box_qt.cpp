// The Qt message box, the default box of the program.
#include "platform/window/message_box_qt.h"

#include <QMessageBox>
#include <QPushButton>

#include "platform/kernel/message_box.h"
#include "platform/window/cwinapp.h"
#include "platform/window/window_link.h"

namespace {

// A Qt message box, with the labels and the icons of the framework's boxes.
class QtMessageBox final : public MessageBoxBackend {
 public:
  // Blocks in exec() until the box is closed. MB_YESNO gets two buttons; every other type gets a
  // single OK button and returns IDOK.
  int Show(HWND owner, const std::string& text, const std::string& caption, UINT type) override {
    auto* link = platform_internal::WindowLink::FromHandle(owner);
    // An owner without a link leaves the box without a parent.
    QMessageBox box(link ? link->Widget() : nullptr);
    box.setWindowTitle(QString::fromUtf8(caption.c_str()));
    box.setText(QString::fromUtf8(text.c_str()));
    // Without this Qt guesses the format, and text that looks like markup would be shown as rich
    // text.
    box.setTextFormat(Qt::PlainText);
    switch (type & MB_ICONMASK) {
      case MB_ICONSTOP:
        box.setIcon(QMessageBox::Critical);
        break;
      case MB_ICONQUESTION:
        box.setIcon(QMessageBox::Question);
        break;
      case MB_ICONEXCLAMATION:
        box.setIcon(QMessageBox::Warning);
        break;
      case MB_ICONINFORMATION:
        box.setIcon(QMessageBox::Information);
        break;
      default:
        box.setIcon(QMessageBox::NoIcon);
        break;
    }
    if ((type & MB_TYPEMASK) == MB_YESNO) {
      QPushButton* yes = box.addButton(QString::fromUtf8("はい(&Y)"), QMessageBox::YesRole);
      box.addButton(QString::fromUtf8("いいえ(&N)"), QMessageBox::NoRole);
      // Enter answers Yes unless the user moves the focus.
      box.setDefaultButton(yes);
      box.exec();
      return box.clickedButton() == yes ? IDYES : IDNO;  // closed without a choice: No
    }
    QPushButton* ok = box.addButton(QStringLiteral("OK"), QMessageBox::AcceptRole);
    box.setDefaultButton(ok);
    // Escape and the close box count as OK, in line with the fixed IDOK result.
    box.setEscapeButton(ok);
    box.exec();
    return IDOK;
  }
};

// The application the framework's box belongs to.
class ApplicationOwner final : public MessageBoxOwner {
 public:
  // Looks the main window up at each call, so a window created or replaced after installation is
  // picked up; null while there is none.
  HWND MainWindow() const override {
    CWnd* main = AfxGetMainWnd();
    return main ? main->GetSafeHwnd() : nullptr;
  }
  const char* AppName() const override { return AfxGetAppName(); }
};

}  // namespace

void InstallQtMessageBox() {
  // Static because their addresses are handed over and must outlive this call; calling again
  // passes the same two objects.
  static QtMessageBox box;
  static const ApplicationOwner owner;
  SetDefaultMessageBox(&box, &owner);
}
