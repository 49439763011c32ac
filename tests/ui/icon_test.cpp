// The icons are sharp at every scale: the window's icon comes in every size
// a desktop asks for, and the minimised window and the about box draw theirs
// from the scalable picture at the screen's scale.
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QWidget>

#include "platform/files/resources.h"
#include "platform/window/icon_qt.h"
#include "platform/window/icons.h"
#include "tests/ui/main_window_fixture.h"
#include "ui/about_dlg.h"

namespace {

using ui_test::MainWindowTest;
using ui_test::TestMeterDlg;

// A picture drawn at twice the size from one half as big has every aligned
// 2 x 2 block of one colour; a sharp one has edges inside the blocks.
bool ScaledUp(const QImage& image, QRect deviceArea) {
  for (int y = deviceArea.top(); y < deviceArea.bottom(); y += 2) {
    for (int x = deviceArea.left(); x < deviceArea.right(); x += 2) {
      const QRgb c = image.pixel(x, y);
      if (image.pixel(x + 1, y) != c || image.pixel(x, y + 1) != c ||
          image.pixel(x + 1, y + 1) != c)
        return false;
    }
  }
  return true;
}

// `w` rendered as a screen of scale 2 would show it.
QImage RenderAtScaleTwo(QWidget* w, QWidget::RenderFlags flags = QWidget::DrawChildren |
                                                                 QWidget::DrawWindowBackground) {
  QImage shot(w->size() * 2, QImage::Format_RGB32);
  shot.setDevicePixelRatio(2);
  shot.fill(Qt::magenta);
  w->render(&shot, QPoint(), QRegion(), flags);
  return shot;
}

TEST_F(MainWindowTest, TheWindowsIconComesInEverySizeUpTo256) {
  Run([&](TestMeterDlg& dlg) {
    const QIcon icon = ui_test::WidgetOf(&dlg)->windowIcon();
    for (int size : {16, 24, 32, 48, 64, 128, 256}) {
      EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size))) << size;
      EXPECT_EQ(icon.pixmap(QSize(size, size), 1.0).size(), QSize(size, size)) << size;
    }
  });
}

TEST_F(MainWindowTest, MinimisedAtScaleTwoTheWindowPaintsASharpIconInTheMiddle) {
  Run([&](TestMeterDlg& dlg) {
    QWidget* w = ui_test::WidgetOf(&dlg);
    w->setWindowState(Qt::WindowMinimized);
    ASSERT_TRUE(dlg.IsIconic());
    const QImage shot = RenderAtScaleTwo(w, QWidget::DrawWindowBackground);
    w->setWindowState(Qt::WindowNoState);
    const int x = (w->width() - 32 + 1) / 2;
    const int y = (w->height() - 32 + 1) / 2;
    const QRect icon(2 * x, 2 * y, 64, 64);
    EXPECT_NE(shot.pixel(icon.center()), shot.pixel(icon.topLeft() - QPoint(4, 4)))
        << "the icon is there";
    EXPECT_FALSE(ScaledUp(shot, icon));
  });
}

TEST(AboutBox, AtScaleTwoItsIconIsSharp) {
  CAboutDlg about;
  ui_test::RunModal(about, [&] {
    QWidget* icon = platform_internal::WindowLink::Of(&about)->Children().front()->Widget();
    ASSERT_EQ(icon->size(), QSize(32, 32));
    const QImage shot = RenderAtScaleTwo(icon);
    EXPECT_NE(shot.pixel(32, 32), QColor(Qt::magenta).rgb()) << "the icon is there";
    EXPECT_FALSE(ScaledUp(shot, shot.rect()));
  });
}

}  // namespace
