/*
 * Turns a dialog template into a Qt window with its controls. The dialog's font comes first,
 * because its base units convert the template's measures into pixels. Each control is then made,
 * placed and given a link under the dialog's link, through which messages and lookups by id find
 * it. If one control cannot be made, the whole dialog is given up.
 */
#include "platform/window/dialog_builder.h"

#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

#include "platform/window/cwinapp.h"
#include "platform/window/dialog_font.h"
#include "platform/window/dialog_widget.h"
#include "platform/window/icon_qt.h"
#include "platform/window/icons.h"
#include "platform/window/progress_control.h"
#include "platform/window/qt_text.h"
#include "platform/window/window_link.h"

namespace platform_internal {

namespace {

Qt::WindowFlags FlagsFor(const DialogTemplate& t, bool owned) {
  // An owned dialog stays with its owner; any other window has a taskbar
  // button of its own.
  Qt::WindowFlags flags = owned && !(t.exStyle & WS_EX_APPWINDOW) ? Qt::Dialog : Qt::Window;
  // Switches off Qt's default set of title bar parts, so that the window gets only those the
  // template's style asks for below.
  flags |= Qt::CustomizeWindowHint;
  // WS_CAPTION is made of two bits, one of them WS_BORDER, so both must be set: a plain border
  // alone gives no title bar.
  if ((t.style & WS_CAPTION) == WS_CAPTION) flags |= Qt::WindowTitleHint;
  if (t.style & WS_SYSMENU) flags |= Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint;
  if (t.style & WS_MINIMIZEBOX) flags |= Qt::WindowMinimizeButtonHint;
  if (t.style & DS_SYSMODAL) flags |= Qt::WindowStaysOnTopHint;
  return flags;
}

Qt::FocusPolicy FocusFor(const DialogControl& c) {
  // These kinds never take the focus, even with WS_TABSTOP set, which also keeps them out of the
  // tab order in BuildDialog.
  if (c.cls == ControlClass::Static || c.cls == ControlClass::OleControl) return Qt::NoFocus;
  return (c.style & WS_TABSTOP) ? Qt::StrongFocus : Qt::ClickFocus;
}

void ReadOnlyLook(QWidget* w) {
  // A read-only edit shows the dialog's face colour, as the framework's do.
  QPalette p = w->palette();
  p.setColor(QPalette::Base, p.color(QPalette::Window));
  w->setPalette(p);
}

// A static icon control: draws its icon, as sharp as the screen shows it.
class IconLabel final : public QLabel {
 public:
  IconLabel(QWidget* parent, HICON icon) : QLabel(parent), m_icon(icon) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    // Draws at the top left corner without scaling to the widget; BuildDialog gives the control
    // the system's icon size to match.
    PaintIcon(painter, QPoint(0, 0), m_icon);
  }

 private:
  HICON m_icon;
};

// Makes the widget with its look and text only; BuildDialog sets place, focus, state and link.
// Null means the control cannot be made.
QWidget* MakeControl(const DialogControl& c, DialogWidget* dialog) {
  const QString text = QString::fromUtf8(c.text ? c.text : "");
  switch (c.cls) {
    case ControlClass::Button: {
      auto* b = new QPushButton(text, dialog);
      // Keeps Qt from making a button the default one merely because it has the focus.
      b->setAutoDefault(false);
      // The low four bits of a button's style hold its type as a number, so they are compared as a
      // whole and not tested bit by bit.
      b->setDefault((c.style & 0x0F) == BS_DEFPUSHBUTTON);
      // The links are looked up at the click, because the button's own link is made only after
      // this function returns. With the dialog as context, the connection ends when either widget
      // goes.
      QObject::connect(b, &QPushButton::clicked, dialog, [dialog, b] {
        WindowLink* self = WindowLink::FromWidget(b);
        WindowLink* parent = WindowLink::FromWidget(dialog);
        if (!self || !parent || self == parent) return;
        parent->Send(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(self->CtrlId()), BN_CLICKED),
                     reinterpret_cast<LPARAM>(self->Handle()));
      });
      return b;
    }
    case ControlClass::Edit: {
      if (c.style & ES_MULTILINE) {
        auto* e = new QPlainTextEdit(dialog);
        // Without horizontal scrolling a multi-line edit wraps its lines at
        // the field's width.
        bool wrap = !(c.style & (ES_AUTOHSCROLL | WS_HSCROLL));
        // The bar's presence follows the style and not the length of the text, except in the
        // read-only case below.
        Qt::ScrollBarPolicy down =
            (c.style & WS_VSCROLL) ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff;
        if ((c.style & ES_READONLY) && !(c.style & (WS_HSCROLL | WS_VSCROLL))) {
          // A read-only field without scroll bars shows no caret to scroll
          // it by, and would hide what lies past its edges: its lines break
          // at the field's edge, and a scroll bar comes when they are more
          // than it shows. The field keeps its place and size.
          wrap = true;
          down = Qt::ScrollBarAsNeeded;
        }
        e->setLineWrapMode(wrap ? QPlainTextEdit::WidgetWidth : QPlainTextEdit::NoWrap);
        e->setVerticalScrollBarPolicy(down);
        e->setHorizontalScrollBarPolicy((c.style & WS_HSCROLL) ? Qt::ScrollBarAlwaysOn
                                                               : Qt::ScrollBarAlwaysOff);
        if (!(c.style & WS_BORDER)) e->setFrameShape(QFrame::NoFrame);
        if (c.style & ES_READONLY) {
          e->setReadOnly(true);
          // setReadOnly sets the interaction flags itself, so selection by keyboard has to be
          // added after it.
          e->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
          ReadOnlyLook(e);
        }
        e->setPlainText(FromCrLf(text));
        // The viewport is a widget of its own inside the field, and BuildDialog watches only the
        // field.
        dialog->WatchKeys(e->viewport());
        return e;
      }
      auto* e = new QLineEdit(text, dialog);
      e->setFrame(c.style & WS_BORDER);
      if (c.style & ES_RIGHT) e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      if (c.style & ES_READONLY) {
        e->setReadOnly(true);
        ReadOnlyLook(e);
      }
      return e;
    }
    case ControlClass::Static: {
      if ((c.style & SS_TYPEMASK) == SS_ICON)
        return new IconLabel(dialog, LoadIconResource(c.image));
      auto* l = new QLabel(dialog);
      // Otherwise Qt would guess the format, and a text that looks like HTML would be shown as
      // markup.
      l->setTextFormat(Qt::PlainText);
      l->setWordWrap(true);
      const DWORD type = c.style & SS_TYPEMASK;
      l->setAlignment((type == SS_RIGHT    ? Qt::AlignRight
                       : type == SS_CENTER ? Qt::AlignHCenter
                                           : Qt::AlignLeft) |
                      Qt::AlignTop);
      l->setText((c.style & SS_NOPREFIX) ? text : StripMnemonics(text));
      // Keeps the marks that the shown text may have lost; CWnd::GetWindowText reads a label's
      // text from here.
      l->setProperty("windowText", text);
      return l;
    }
    case ControlClass::OleControl:
      // The progress bar is the only control of this kind, and it needs AfxEnableControlContainer
      // to have been called before the dialog is built.
      if (!AfxControlContainerEnabled() || !c.clsid || !(*c.clsid == CLSID_ProgressBar)) {
        return nullptr;
      }
      return new ProgressControl(dialog);
  }
  return nullptr;
}

}  // namespace

WindowLink* BuildDialog(CWnd* dialog, const DialogTemplate& t, QWidget* owner) {
  auto* widget = new DialogWidget(owner, FlagsFor(t, owner != nullptr));
  const QFont font = DialogFont(t.fontFace, t.pointSize);
  widget->setFont(font);
  const DialogBaseUnits base = BaseUnitsOfFont(font);
  const PixelRect client = DialogClientPixels(t, base);
  widget->setFixedSize(client.width, client.height);
  widget->setWindowTitle(TitleForCaption(QString::fromUtf8(t.caption ? t.caption : "")));

  // No parent link and id 0 mark the dialog itself; the controls' links below name this one as
  // their parent, so it has to exist first.
  auto* link = new WindowLink(widget, nullptr, 0, t.style, ControlClass::Static);
  widget->SetLink(link);
  link->Attach(dialog);

  QWidget* previousStop = nullptr;
  for (std::size_t i = 0; i < t.controlCount; ++i) {
    const DialogControl& c = t.controls[i];
    QWidget* w = MakeControl(c, widget);
    if (!w) {
      // The caller's object is detached before the half-built window is destroyed, and the caller
      // gets null.
      link->Detach();
      link->Destroy();
      return nullptr;
    }
    PixelRect r = ControlPixels(c, base);
    if (c.cls == ControlClass::Static && (c.style & SS_TYPEMASK) == SS_ICON) {
      // An icon control takes the icon's own size.
      r.width = GetSystemMetrics(SM_CXICON);
      r.height = GetSystemMetrics(SM_CYICON);
    }
    w->setGeometry(r.x, r.y, r.width, r.height);
    w->setFocusPolicy(FocusFor(c));
    w->setEnabled(!(c.style & WS_DISABLED));
    // The dialog is not shown yet, so this only records whether the control will appear along with
    // it.
    w->setVisible(c.style & WS_VISIBLE);
    widget->WatchKeys(w);
    if ((c.style & WS_TABSTOP) && FocusFor(c) == Qt::StrongFocus) {
      // Chains the tab stops in template order, skipping other controls: for an edit, a static and
      // a button, Tab goes from the edit straight to the button.
      if (previousStop) QWidget::setTabOrder(previousStop, w);
      previousStop = w;
    }
    if (c.cls == ControlClass::Button && (c.style & 0x0F) == BS_DEFPUSHBUTTON) {
      widget->SetDefaultId(c.id);
    }
    // Not kept in a variable here: the click handler finds this link from the widget, and
    // GetDlgItem finds it from the id.
    new WindowLink(w, link, c.id, c.style, c.cls);
  }
  link->ApplyIcons();
  return link;
}

}  // namespace platform_internal
