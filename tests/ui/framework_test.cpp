// The framework's services the program relies on: the message boxes with
// their Japanese labels, the display name as the caption, string
// resources, and an exception leaving a button's handler.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "platform/kernel/exception.h"
#include "platform/kernel/message_box.h"
#include "platform/testing/message_box_scripted.h"
#include "platform/testing/shell_recording.h"
#include "platform/window/cdialog.h"
#include "platform/window/cwinapp.h"
#include "res/resource.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Answers the real message box that comes up with the button `label`, after
// noting its buttons and icon.
struct RealBoxAnswer {
  explicit RealBoxAnswer(QString label) : m_label(std::move(label)) {
    QObject::connect(&m_poll, &QTimer::timeout, [this] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      if (!box) return;
      m_poll.stop();
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      for (QAbstractButton* b : box->buttons()) labels.push_back(b->text());
      for (QAbstractButton* b : box->buttons()) {
        if (b->text() == m_label) b->click();
      }
    });
    m_poll.start(1);
  }
  QString caption, text;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QStringList labels;

 private:
  QString m_label;
  QTimer m_poll;
};

TEST(MessageBoxes, TheRealBoxesCarryTheLabelsOfAJapaneseSystem) {
  {
    RealBoxAnswer answer(QString::fromUtf8("いいえ(&N)"));
    EXPECT_EQ(MessageBox(nullptr, "開きますか", "ファイル出力", MB_YESNO | MB_ICONQUESTION), IDNO);
    EXPECT_EQ(answer.labels,
              (QStringList{QString::fromUtf8("はい(&Y)"), QString::fromUtf8("いいえ(&N)")}));
    EXPECT_EQ(answer.icon, QMessageBox::Question);
    EXPECT_EQ(answer.caption, QString::fromUtf8("ファイル出力"));
    EXPECT_EQ(answer.text, QString::fromUtf8("開きますか"));
  }
  {
    RealBoxAnswer answer(QString::fromUtf8("はい(&Y)"));
    EXPECT_EQ(MessageBox(nullptr, "q", "c", MB_YESNO), IDYES);
    EXPECT_EQ(answer.icon, QMessageBox::NoIcon);
  }
  {
    RealBoxAnswer answer(QStringLiteral("OK"));
    EXPECT_EQ(AfxMessageBox("失敗しました", MB_ICONSTOP), IDOK);
    EXPECT_EQ(answer.labels, QStringList{QStringLiteral("OK")});
    EXPECT_EQ(answer.icon, QMessageBox::Critical);
    // The display name: the program file's name without its extension.
    EXPECT_EQ(answer.caption, QStringLiteral("orvenda_ui_tests"));
  }
}

TEST(Resources, StringsComeFromTheStringTable) {
  CString s = "before";
  EXPECT_TRUE(s.LoadString(IDS_ABOUTBOX));
  EXPECT_EQ(s, "Orvenda のﾊﾞｰｼﾞｮﾝ情報(&A)...");
  EXPECT_FALSE(s.LoadString(9999));
  EXPECT_TRUE(s.IsEmpty());
}

class FileTrouble final : public CException {
 public:
  int ReportError(UINT type) const override {
    return AfxMessageBox("ファイルを作成できません", type);
  }
};

// A dialog whose OK command fails with a framework exception.
class FailingDlg : public CDialog {
 public:
  FailingDlg() : CDialog(IDD_MACHINE_INFO) {}

 protected:
  void OnOK() override { throw new FileTrouble(); }
};

TEST(CommandDispatch, AnExceptionLeavingAButtonsHandlerIsReportedAndTheDialogStaysUp) {
  ScriptedMessageBox boxes;
  RecordingShell shell;
  FailingDlg dlg;
  ui_test::RunModal(dlg, [&] {
    auto* ok = qobject_cast<QPushButton*>(ui_test::WidgetOf(dlg.GetDlgItem(IDOK)));
    ASSERT_NE(ok, nullptr);
    ok->click();
    ASSERT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(boxes.shown()[0].text, "ファイルを作成できません");
    EXPECT_EQ(boxes.shown()[0].type, MB_ICONSTOP);
    EXPECT_TRUE(dlg.IsWindowVisible());
    ui_test::PressKey(Qt::Key_F1);  // the help command: the help page, no box
    EXPECT_EQ(boxes.shown().size(), 1u);
    EXPECT_EQ(shell.calls().size(), 1u);
  });
}

}  // namespace
