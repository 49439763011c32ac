// Dialog units to pixels, and the built windows against their templates.
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QPlainTextEdit>
#include <QWidget>

#include "platform/window/dialog_font.h"
#include "platform/window/dialog_units.h"
#include "platform/window/window_link.h"
#include "res/resource.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::MainWindowTest;

// Checks the way from dialog units to pixels step by step, then the windows built by it. The first
// tests use fixed numbers: MulDiv's rounding, the base units taken from font metrics, and a
// template's rectangles for a known base. The later ones run the main window and compare each
// widget with what the same conversion gives for the font really in use, so a mistake in the
// arithmetic shows in the first group and one in the building of the window in the second.
const DialogControl& ControlWithId(const DialogTemplate& t, int id) {
  for (std::size_t i = 0; i < t.controlCount; ++i) {
    if (t.controls[i].id == id) return t.controls[i];
  }
  // A reference has to be returned in any case, so after the failure is noted the test goes on
  // with the first control.
  ADD_FAILURE() << "no control " << id;
  return t.controls[0];
}

TEST(DialogUnits, MulDivRoundsHalfAwayFromZero) {
  EXPECT_EQ(MulDiv(7, 6, 4), 11);  // 10.5
  EXPECT_EQ(MulDiv(-7, 6, 4), -11);
  EXPECT_EQ(MulDiv(5, 3, 4), 4);  // 3.75
  EXPECT_EQ(MulDiv(5, 1, 4), 1);  // 1.25
  EXPECT_EQ(MulDiv(1, 1, 0), -1);
  // 3000000000 is above the largest 32-bit int, 2147483647; like a zero divisor, this gives -1.
  EXPECT_EQ(MulDiv(2000000000, 3, 2), -1);  // the result does not fit
}

// The width is that of 52 letters, and both divisions drop the remainder: 337 / 26 gives 12, and
// 13 / 2 gives 6; 338 / 26 gives 13, and 14 / 2 gives 7.
TEST(DialogUnits, BaseUnitsComeFromTheAverageLetterWidthAndTheHeight) {
  EXPECT_EQ(BaseUnitsFromMetrics(312, 12).x, 6);  // (312 / 26 + 1) / 2
  EXPECT_EQ(BaseUnitsFromMetrics(337, 12).x, 6);  // 12 + 1 halves to 6
  EXPECT_EQ(BaseUnitsFromMetrics(338, 13).x, 7);
  EXPECT_EQ(BaseUnitsFromMetrics(338, 13).y, 13);
  EXPECT_EQ(PointsToPixels(9), 12);
  EXPECT_EQ(PointsToPixels(11), 15);  // 14.67
}

TEST(DialogUnits, TheMainWindowTemplateInPixelsForAKnownFont) {
  const DialogTemplate* t = FindDialogTemplate(IDD_METER_DIALOG);
  ASSERT_NE(t, nullptr);
  // A fixed base keeps the figures below independent of the fonts installed. Across, a unit is 6 /
  // 4 pixels, and down, 12 / 8: 7 units make 10.5, rounded to 11.
  const DialogBaseUnits base{6, 12};
  EXPECT_EQ(DialogClientPixels(*t, base), (PixelRect{0, 0, 437, 480}));
  EXPECT_EQ(ControlPixels(ControlWithId(*t, IDOK), base), (PixelRect{11, 11, 98, 21}));
  EXPECT_EQ(ControlPixels(ControlWithId(*t, IDCANCEL), base), (PixelRect{330, 449, 93, 21}));
  EXPECT_EQ(ControlPixels(ControlWithId(*t, IDC_REPORT), base), (PixelRect{11, 185, 413, 134}));
  EXPECT_EQ(ControlPixels(ControlWithId(*t, IDC_PROGRESS), base), (PixelRect{11, 329, 413, 18}));
  EXPECT_EQ(ControlPixels(ControlWithId(*t, IDC_REC_DEVICE), base), (PixelRect{119, 11, 305, 20}));
  EXPECT_EQ(ControlPixels(ControlWithId(*t, IDC_REC_JITTER), base), (PixelRect{296, 80, 128, 21}));
}

TEST_F(MainWindowTest, TheBuiltWindowFollowsItsTemplateInAJapaneseGothic) {
  const DialogTemplate* t = FindDialogTemplate(IDD_METER_DIALOG);
  Run([&](ui_test::TestMeterDlg& dlg) {
    auto* link = platform_internal::WindowLink::Of(&dlg);
    QWidget* w = link->Widget();
    const QFontInfo info(w->font());
    // One of these two families has to be installed for the test to pass.
    EXPECT_TRUE(info.family() == "IPAPGothic" || info.family() == "Noto Sans CJK JP")
        << info.family().toStdString();
    EXPECT_EQ(info.pixelSize(), 12);

    // The units are taken from the window's actual font, so the comparison holds for either
    // family.
    const DialogBaseUnits base = platform_internal::BaseUnitsOfFont(w->font());
    const PixelRect client = DialogClientPixels(*t, base);
    EXPECT_EQ(w->size(), QSize(client.width, client.height));
    // Checked before the loop, which uses one index for both lists: the children must stand in the
    // template's order.
    ASSERT_EQ(link->Children().size(), t->controlCount);
    for (std::size_t i = 0; i < t->controlCount; ++i) {
      const PixelRect r = ControlPixels(t->controls[i], base);
      EXPECT_EQ(link->Children()[i]->Widget()->geometry(), QRect(r.x, r.y, r.width, r.height))
          << "control " << i + 1;
      EXPECT_EQ(link->Children()[i]->CtrlId(), t->controls[i].id);
    }
  });
}

TEST_F(MainWindowTest, EditFieldsScrollSidewaysTheListingNeverWrapsTheVerdictWrapsAtItsEdge) {
  for (UINT id : {IDD_METER_DIALOG, IDD_MACHINE_INFO}) {
    const DialogTemplate* t = FindDialogTemplate(id);
    ASSERT_NE(t, nullptr);
    for (std::size_t i = 0; i < t->controlCount; ++i) {
      const DialogControl& c = t->controls[i];
      // Only single-line fields are meant; without ES_AUTOHSCROLL such a field takes no more text
      // than fits its width.
      if (c.cls != ControlClass::Edit || (c.style & ES_MULTILINE)) continue;
      EXPECT_TRUE(c.style & ES_AUTOHSCROLL) << "template " << id << ", control " << c.id;
    }
  }
  Run([&](ui_test::TestMeterDlg& dlg) {
    auto* listing = qobject_cast<QPlainTextEdit*>(ui_test::WidgetOf(dlg.GetDlgItem(IDC_REPORT)));
    ASSERT_NE(listing, nullptr);
    EXPECT_EQ(listing->lineWrapMode(), QPlainTextEdit::NoWrap);
    EXPECT_EQ(listing->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    // The verdict field has no scroll bars of its own and no caret to
    // scroll by: it breaks its lines, and scrolls down when it must.
    auto* verdict = qobject_cast<QPlainTextEdit*>(ui_test::WidgetOf(dlg.GetDlgItem(IDC_VERDICT)));
    ASSERT_NE(verdict, nullptr);
    EXPECT_EQ(verdict->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    EXPECT_EQ(verdict->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
  });
}

}  // namespace
