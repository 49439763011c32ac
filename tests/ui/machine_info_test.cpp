// Start-up: the machine details dialog until three fields are given, then
// the main window; Cancel ends the program.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>

#include "app/machine_info_dlg.h"
#include "app/meter_app.h"
#include "platform/testing/beep_recording.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "tests/ui/ui_test_support.h"
#include "ui/meter_dlg.h"

namespace {

using ui_test::ModalDriver;
using ui_test::TextOf;

// Runs the program's start-up from InitInstance with scripted steps in place of the user. Each
// step given to a ModalDriver handles the next modal dialog to come up: the details dialog, the
// same again after a refusal, or the main window. InitInstance returns only when the last of them
// has closed, so the details kept in theApp and the recorded message boxes are checked after it.
// The layout test alone opens the details dialog directly, without the application object.
struct Fields {
  const char* maker;
  const char* model;
  const char* number;
};

void Fill(CDialog& dlg, const Fields& f) {
  dlg.GetDlgItem(IDC_MAKER)->SetWindowText(f.maker);
  dlg.GetDlgItem(IDC_MODEL)->SetWindowText(f.model);
  dlg.GetDlgItem(IDC_MODEL_NUMBER)->SetWindowText(f.number);
}

using ui_test::Click;

class StartUp : public ::testing::Test {
 protected:
  // theApp is one global object shared by all the tests; emptying its strings keeps one test's
  // details out of the next one's dialog.
  void SetUp() override {
    theApp.m_strMaker.Empty();
    theApp.m_strModel.Empty();
    theApp.m_strModelNumber.Empty();
  }
  ScriptedMessageBox boxes;
  RecordingShell shell;
  RecordingBeep beep;
};

TEST_F(StartUp, CancelAtTheFirstShowingEndsWithNoMainWindow) {
  ModalDriver driver;
  bool sawDetails = false;
  driver.Then([&](CDialog& dlg) {
    sawDetails = dynamic_cast<CMachineInfoDlg*>(&dlg) != nullptr;
    EXPECT_EQ(TextOf(&dlg), "");
    ui_test::PressKey(Qt::Key_Escape);
  });
  // FALSE comes back after a full run of the main window too, so it does not show which way the
  // program went; the driver's counts do.
  EXPECT_EQ(theApp.InitInstance(), FALSE);
  EXPECT_TRUE(sawDetails);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0);  // no main window came up
  EXPECT_TRUE(boxes.shown().empty());
}

TEST_F(StartUp, TypingGoesIntoTheMakerFieldAndThreeFieldsLeadStraightToTheMainWindow) {
  ModalDriver driver;
  driver
      .Then([&](CDialog& dlg) {
        auto& info = dynamic_cast<CMachineInfoDlg&>(dlg);
        EXPECT_EQ(CWnd::GetFocus(), &info.m_editMaker);
        // The keys go to whatever has the focus, so this also shows that the dialog opens ready
        // for typing in the maker field.
        ui_test::TypeText(QString::fromUtf8("Ｏｒ社"));
        // Blanks count as content; any character may be typed.
        dlg.GetDlgItem(IDC_MODEL)->SetWindowText(" ");
        // The first character takes four bytes in UTF-8 and two units in a QString; it must come
        // back whole in m_strModelNumber.
        dlg.GetDlgItem(IDC_MODEL_NUMBER)->SetWindowText("\xF0\x9F\x8E\xB5-01");
        ui_test::PressKey(Qt::Key_Return);  // the focus is in an edit: the default button
      })
      .Then([&](CDialog& dlg) {
        EXPECT_NE(dynamic_cast<CMeterDlg*>(&dlg), nullptr);
        EXPECT_EQ(AfxGetMainWnd(), &dlg);
        EXPECT_EQ(TextOf(&dlg), "Orvenda (サウンドカード品質測定)");
        Click(dlg, IDCANCEL);  // "終了"
      });
  EXPECT_EQ(theApp.InitInstance(), FALSE);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_TRUE(boxes.shown().empty());
  EXPECT_EQ(theApp.m_strMaker, "Ｏｒ社");
  EXPECT_EQ(theApp.m_strModel, " ");
  EXPECT_EQ(theApp.m_strModelNumber, "\xF0\x9F\x8E\xB5-01");
  EXPECT_EQ(AfxGetMainWnd(), nullptr);  // the window is gone with the run
}

TEST_F(StartUp, AnEmptyFieldIsRefusedAndTheDialogComesBackAsTyped) {
  // Each field is left empty once by itself, then all three together.
  const Fields cases[] = {{"", "b", "c"}, {"a", "", "c"}, {"a", "b", ""}, {"", "", ""}};
  for (const Fields& f : cases) {
    SCOPED_TRACE(std::string(f.maker) + "|" + f.model + "|" + f.number);
    // A new recorder for each case takes the messages in place of the fixture's, so the count
    // starts from zero every time.
    ScriptedMessageBox box;
    ModalDriver run;
    run.Then([&](CDialog& dlg) {
         Fill(dlg, f);
         Click(dlg, IDOK);
       })
        .Then([&](CDialog& dlg) {
          // The second step sees the dialog's next showing: the refusal has been given once, and
          // the fields hold what was typed, the empty ones included.
          ASSERT_EQ(box.shown().size(), 1u);
          EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_MAKER)), f.maker);
          EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_MODEL)), f.model);
          EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_MODEL_NUMBER)), f.number);
          Click(dlg, IDCANCEL);  // Cancel after a refusal ends the program
        });
    EXPECT_EQ(theApp.InitInstance(), FALSE);
    EXPECT_TRUE(run.done());
    EXPECT_EQ(run.unexpected(), 0);
    // Still one message: the Cancel that followed was not checked for empty fields.
    ASSERT_EQ(box.shown().size(), 1u);
    EXPECT_EQ(box.shown()[0].owner, nullptr);
    EXPECT_EQ(box.shown()[0].text, "入力されていない項目があります");
    EXPECT_EQ(box.shown()[0].caption, "入力エラー項目");
    EXPECT_EQ(box.shown()[0].type, MB_OK);
  }
}

// Each detail is one line of the report: line breaks and other control
// characters, pasted or set, never get into a field; a field left with
// nothing else counts as empty.
TEST_F(StartUp, TheDetailsTakeOneLineEach) {
  // Goes through the clipboard and Ctrl+V, the way a user's paste takes, where SetWindowText would
  // set the text directly. The focus is moved first because the key goes to the focused widget.
  const auto paste = [](CWnd* field, const char* text) {
    auto* edit = qobject_cast<QLineEdit*>(ui_test::WidgetOf(field));
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    QGuiApplication::clipboard()->setText(QString::fromUtf8(text));
    ui_test::PressKey(Qt::Key_V, Qt::ControlModifier);
  };
  const auto caret = [](CWnd* field) {
    return qobject_cast<QLineEdit*>(ui_test::WidgetOf(field))->cursorPosition();
  };
  ModalDriver driver;
  driver
      .Then([&](CDialog& dlg) {
        CWnd* maker = dlg.GetDlgItem(IDC_MAKER);
        ui_test::TypeText("Or");
        paste(maker, "\r\nVen\tda\x1b[1m\x7f");
        // The line break, tab, escape and delete characters are dropped, but the printable "[1m"
        // after the escape stays. "Or" and the eight characters left of the paste make 10, where
        // the caret must stand.
        EXPECT_EQ(TextOf(maker), "OrVenda[1m");
        EXPECT_EQ(caret(maker), 10);  // after what was pasted
        paste(dlg.GetDlgItem(IDC_MODEL_NUMBER), "\r\n");
        EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_MODEL_NUMBER)), "");
        // Text set by the program is filtered as well. Besides the plain line breaks, U+0085 and
        // U+2028 are removed, while the ordinary space before the 7 is kept.
        dlg.GetDlgItem(IDC_MODEL)->SetWindowText("ノート\nＸ\r\xC2\x85\xE2\x80\xA8 7");
        EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_MODEL)), "ノートＸ 7");
        Click(dlg, IDOK);  // the number held only a line break: refused
      })
      .Then([&](CDialog& dlg) {
        ASSERT_EQ(boxes.shown().size(), 1u);
        EXPECT_EQ(boxes.shown()[0].text, "入力されていない項目があります");
        EXPECT_EQ(TextOf(dlg.GetDlgItem(IDC_MAKER)), "OrVenda[1m");
        // The field was left empty by the first showing, so the paste alone makes up the number:
        // both line breaks go and "NX-100" remains.
        paste(dlg.GetDlgItem(IDC_MODEL_NUMBER), "NX\n-100\n");
        Click(dlg, IDOK);
      })
      .Then([&](CDialog& dlg) {
        EXPECT_NE(dynamic_cast<CMeterDlg*>(&dlg), nullptr);
        Click(dlg, IDCANCEL);
      });
  EXPECT_EQ(theApp.InitInstance(), FALSE);
  EXPECT_TRUE(driver.done());
  EXPECT_EQ(driver.unexpected(), 0);
  EXPECT_EQ(theApp.m_strMaker, "OrVenda[1m");
  EXPECT_EQ(theApp.m_strModel, "ノートＸ 7");
  EXPECT_EQ(theApp.m_strModelNumber, "NX-100");
}

TEST_F(StartUp, TheDetailsDialogIsLaidOutAsItsTemplateSays) {
  // No application run is needed here: the dialog is built directly, and the body ends it itself
  // with EndDialog.
  CMachineInfoDlg dlg;
  ui_test::RunModal(dlg, [&] {
    QWidget* w = ui_test::WidgetOf(&dlg);
    EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(w->windowFlags() & Qt::WindowCloseButtonHint);  // no system menu
    EXPECT_EQ(dlg.GetSystemMenu(FALSE), nullptr);
    EXPECT_EQ(TextOf(dlg.GetDlgItem(IDCANCEL)), "ｷｬﾝｾﾙ");
    // Tab order is template order: maker, model name, model number, OK.
    EXPECT_EQ(CWnd::GetFocus(), &dlg.m_editMaker);
    // Five Tabs go once round the dialog: after OK comes Cancel, and then the maker field, where
    // the focus began.
    for (int id : {IDC_MODEL, IDC_MODEL_NUMBER, IDOK, IDCANCEL, IDC_MAKER}) {
      ui_test::PressKey(Qt::Key_Tab);
      EXPECT_EQ(CWnd::GetFocus(), dlg.GetDlgItem(id)) << id;
    }
    dlg.EndDialog(IDCANCEL);
  });
}

}  // namespace
