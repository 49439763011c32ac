// The system menu and the about box, and the window's minimised picture.
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include "platform/files/resources.h"
#include "platform/window/icon_qt.h"
#include "platform/window/icons.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/about_dlg.h"

namespace {

using ui_test::MainWindowTest;
using ui_test::ModalDriver;
using ui_test::TestMeterDlg;
using ui_test::TextOf;

// Checks that `dlg` is the about box and closes it with `key`.
void CheckAboutAndClose(CDialog& dlg, int key) {
  ASSERT_NE(dynamic_cast<CAboutDlg*>(&dlg), nullptr);
  EXPECT_EQ(TextOf(&dlg), "Orvendaのﾊﾞｰｼﾞｮﾝ情報");
  ui_test::PressKey(key);
  EXPECT_FALSE(dlg.IsWindowVisible());
}

TEST_F(MainWindowTest, EverySystemCommandFrom0x10To0x1FOpensTheAboutBox) {
  Run([&](TestMeterDlg& dlg) {
    for (UINT id = 0x10; id <= 0x1F; ++id) {
      ModalDriver about;
      about.Then([](CDialog& box) { CheckAboutAndClose(box, Qt::Key_Escape); });
      dlg.SendMessage(WM_SYSCOMMAND, id, 0);
      EXPECT_TRUE(about.done()) << id;
      EXPECT_EQ(about.unexpected(), 0) << id;
    }
    ModalDriver none;  // any box that comes up now is unexpected
    dlg.SendMessage(WM_SYSCOMMAND, 0x20, 0);
    dlg.SendMessage(WM_SYSCOMMAND, 0x0F, 0);
    dlg.SendMessage(WM_SYSCOMMAND, 0x10010, 0);  // only the four low bits are dropped
    ui_test::ProcessEvents();
    EXPECT_EQ(none.unexpected(), 0);
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

TEST_F(MainWindowTest, TheAboutBoxShowsTheVersionOfTheVersionBlock) {
  CAboutDlg about;
  ui_test::RunModal(about, [&] {
    // The template's controls: icon, version, notice, OK.
    std::vector<std::string> texts;
    for (auto* child : platform_internal::WindowLink::Of(&about)->Children()) {
      texts.push_back(TextOf(child->Target()));
    }
    ASSERT_EQ(texts.size(), 4u);
    EXPECT_EQ(texts[1], std::string("Orvenda Version ") + ProgramVersionInfo().fileVersionText);
    EXPECT_EQ(ProgramVersionInfo().fileVersion[0], 2);
    EXPECT_EQ(ProgramVersionInfo().fileVersion[1], 0);
    EXPECT_EQ(ProgramVersionInfo().fileVersion[2], 1);
    EXPECT_EQ(texts[2], ProgramVersionInfo().legalCopyright);
    EXPECT_EQ(texts[3], "OK");
    ui_test::PressKey(Qt::Key_Return);  // OK, the default button
    EXPECT_FALSE(about.IsWindowVisible());
  });
}

// Opens the window's system menu with `open`, checks its items and chooses
// the about item.
void ChooseAboutFromThePopup(TestMeterDlg& dlg, const std::function<void()>& open) {
  std::vector<std::pair<QString, bool>> items;
  bool chose = false;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    poll.stop();
    for (QAction* a : menu->actions()) {
      if (!a->isSeparator()) items.push_back({a->text(), a->isEnabled()});
    }
    for (QAction* a : menu->actions()) {
      if (a->data().toUInt() == IDM_ABOUTBOX) {
        menu->setActiveAction(a);
        chose = true;
        ui_test::PressKey(Qt::Key_Return, Qt::NoModifier, {}, menu);
        return;
      }
    }
    menu->close();
  });
  poll.start(1);
  ModalDriver about;
  about.Then([](CDialog& box) { CheckAboutAndClose(box, Qt::Key_Escape); });
  open();
  ui_test::ProcessEvents();
  EXPECT_TRUE(chose);
  EXPECT_TRUE(about.done());
  const std::vector<std::pair<QString, bool>> expected = {
      {QString::fromUtf8("元のサイズに戻す(&R)"), false},
      {QString::fromUtf8("移動(&M)"), true},
      {QString::fromUtf8("サイズ変更(&S)"), false},
      {QString::fromUtf8("最小化(&N)"), true},
      {QString::fromUtf8("最大化(&X)"), false},
      {QString::fromUtf8("閉じる(&C)\tAlt+F4"), true},
      {QString::fromUtf8("Orvenda のﾊﾞｰｼﾞｮﾝ情報(&A)..."), true},
      {QString::fromUtf8("タイミングの詳細(&T)...\tCtrl+T"), false},
      {QString::fromUtf8("往復遅延の測定(&L)..."), true},
  };
  EXPECT_EQ(items, expected);
  EXPECT_TRUE(dlg.IsWindowVisible());
}

TEST_F(MainWindowTest, AltSpaceShiftF10TheMenuKeyAndARightClickShowTheSystemMenu) {
  Run([&](TestMeterDlg& dlg) {
    dlg.GetDlgItem(IDC_REC_TOTAL)->SetFocus();  // even from an edit field
    ChooseAboutFromThePopup(dlg, [] { ui_test::PressKey(Qt::Key_Space, Qt::AltModifier); });
    ChooseAboutFromThePopup(dlg, [] { ui_test::PressKey(Qt::Key_F10, Qt::ShiftModifier); });
    ChooseAboutFromThePopup(dlg, [] { ui_test::PressKey(Qt::Key_Menu); });
    dlg.GetDlgItem(IDOK)->SetFocus();  // and from a button
    ChooseAboutFromThePopup(dlg, [] { ui_test::PressKey(Qt::Key_Menu); });
    // The Menu key as X11 delivers it: a context menu event for the focused
    // control, here an edit field, which would otherwise open its own menu.
    dlg.GetDlgItem(IDC_REC_TOTAL)->SetFocus();
    ChooseAboutFromThePopup(dlg, [&] {
      QWidget* edit = ui_test::WidgetOf(dlg.GetDlgItem(IDC_REC_TOTAL));
      QContextMenuEvent key(QContextMenuEvent::Keyboard, edit->rect().center(),
                            edit->mapToGlobal(edit->rect().center()));
      QApplication::sendEvent(edit, &key);
    });
    ChooseAboutFromThePopup(dlg, [&] {
      QWidget* w = ui_test::WidgetOf(&dlg);
      QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(300, 60),
                              w->mapToGlobal(QPoint(300, 60)));
      QApplication::sendEvent(w, &click);
    });
  });
}

TEST_F(MainWindowTest, MinimisedTheWindowPaintsItsIconInTheMiddle) {
  Run([&](TestMeterDlg& dlg) {
    QWidget* w = ui_test::WidgetOf(&dlg);
    w->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(dlg.IsIconic());
    QImage shot(w->size(), QImage::Format_RGB32);
    shot.fill(Qt::magenta);
    // What a minimised window would show: itself, not its controls.
    w->render(&shot, QPoint(), QRegion(), QWidget::DrawWindowBackground);
    const int x = (w->width() - 32 + 1) / 2;
    const int y = (w->height() - 32 + 1) / 2;
    // There the window's own icon over the erased background.
    QImage icon(32, 32, QImage::Format_RGB32);
    icon.fill(w->palette().window().color());
    QPainter paint(&icon);
    paint.drawPixmap(0, 0, platform_internal::IconPixmap(dlg.m_hIcon));
    paint.end();
    EXPECT_EQ(shot.copy(x, y, 32, 32), icon);
    EXPECT_NE(icon.pixel(16, 16), icon.pixel(0, 0)) << "an icon that shows";
    // Around the icon the erased background, not what was there before.
    EXPECT_NE(shot.pixel(x - 2, y - 2), QColor(Qt::magenta).rgb());
    EXPECT_EQ(shot.pixel(x - 2, y - 2), w->palette().window().color().rgb());
    EXPECT_EQ(dlg.SendMessage(WM_QUERYDRAGICON), reinterpret_cast<LRESULT>(dlg.m_hIcon));
    w->setWindowState(Qt::WindowNoState);
  });
}

}  // namespace
