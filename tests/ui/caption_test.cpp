// Window captions: what the program set is what it reads back, and an empty
// caption reaches the window system as a title that shows nothing, neither
// the application's name nor a window manager's stand-in for a nameless
// window.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QWidget>
#include <QWindow>

#include "app/machine_info_dlg.h"
#include "tests/ui/ui_test_support.h"

namespace {

// True when `title` is not empty and no character of it leaves a mark.
bool ShowsNothing(const QString& title) {
  if (title.isEmpty()) return false;
  for (QChar c : title) {
    if (!c.isSpace() && c.category() != QChar::Other_Format) return false;
  }
  return true;
}

TEST(Caption, TheDetailsDialogsEmptyCaptionShowsNothing) {
  CMachineInfoDlg dlg;
  ui_test::RunModal(dlg, [&] {
    EXPECT_EQ(ui_test::TextOf(&dlg), "");
    QWidget* w = ui_test::WidgetOf(&dlg);
    ASSERT_NE(w->windowHandle(), nullptr);
    const QString shown = w->windowHandle()->title();
    EXPECT_TRUE(ShowsNothing(shown)) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QCoreApplication::applicationName()));

    // Set again, and back to a caption of its own.
    dlg.SetWindowText("");
    EXPECT_EQ(ui_test::TextOf(&dlg), "");
    EXPECT_TRUE(ShowsNothing(w->windowHandle()->title()));
    dlg.SetWindowText("詳細");
    EXPECT_EQ(ui_test::TextOf(&dlg), "詳細");
    EXPECT_EQ(w->windowHandle()->title(), QString::fromUtf8("詳細"));
  });
}

}  // namespace
