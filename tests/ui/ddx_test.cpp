// Dialog data exchange: the framework's text forms of numbers, and text of
// any characters both ways.
#include "platform/window/ddx.h"

#include <gtest/gtest.h>

#include <climits>

#include "platform/window/cdialog.h"
#include "res/resource.h"
#include "tests/ui/ui_test_support.h"

namespace {

// Three fields of the details template bound to a long, a DWORD and a
// float, or to a string.
class ExchangeDlg : public CDialog {
 public:
  ExchangeDlg() : CDialog(IDD_MACHINE_INFO) {}
  long count = 0;
  DWORD total = 0;
  float average = 0;
  CString text;
  // Picks which binding the next exchange uses. IDC_MAKER serves both `count` and `text`, so only
  // one of the two sets is bound at a time.
  bool numbers = true;

 protected:
  // Serves both directions: UpdateData(FALSE) writes the members to the fields, UpdateData(TRUE)
  // parses the fields back into them.
  void DoDataExchange(CDataExchange* pDX) override {
    if (numbers) {
      DDX_Text(pDX, IDC_MAKER, count);
      DDX_Text(pDX, IDC_MODEL, total);
      DDX_Text(pDX, IDC_MODEL_NUMBER, average);
    } else {
      DDX_Text(pDX, IDC_MAKER, text);
    }
  }
};

std::string Field(CWnd& dlg, int id) { return ui_test::TextOf(dlg.GetDlgItem(id)); }

TEST(DataExchange, NumbersShowInTheFrameworksTextForms) {
  // Floats show six significant digits, as printf's %g does: 1234567 needs seven and becomes
  // 1.23457e+06, while 123456 still fits. Small values turn to an exponent below 0.0001. The
  // LONG_MAX and LONG_MIN texts hold only where long has 64 bits.
  const struct {
    long count;
    DWORD total;
    float average;
    const char *countText, *totalText, *averageText;
  } cases[] = {
      {0, 0, 0.0f, "0", "0", "0"},
      {1000, 20000, 20.0f, "1000", "20000", "20"},
      {-5, 4294967295u, 19.96f, "-5", "4294967295", "19.96"},
      {LONG_MAX, 1, 0.2f, "9223372036854775807", "1", "0.2"},
      {LONG_MIN, 2, -0.25f, "-9223372036854775808", "2", "-0.25"},
      {7, 3, 1234567.0f, "7", "3", "1.23457e+06"},
      {7, 3, 123456.0f, "7", "3", "123456"},
      {7, 3, 0.00001f, "7", "3", "1e-05"},
      {7, 3, 0.0001f, "7", "3", "0.0001"},
  };
  ExchangeDlg dlg;
  ui_test::RunModal(dlg, [&] {
    for (const auto& c : cases) {
      dlg.count = c.count;
      dlg.total = c.total;
      dlg.average = c.average;
      ASSERT_TRUE(dlg.UpdateData(FALSE));
      EXPECT_EQ(Field(dlg, IDC_MAKER), c.countText);
      EXPECT_EQ(Field(dlg, IDC_MODEL), c.totalText);
      EXPECT_EQ(Field(dlg, IDC_MODEL_NUMBER), c.averageText);
    }
  });
}

TEST(DataExchange, FieldsThatAreNotNumbersAreRefused) {
  ExchangeDlg dlg;
  ui_test::RunModal(dlg, [&] {
    // Blanks around a number are accepted.
    dlg.GetDlgItem(IDC_MAKER)->SetWindowText(" 42 ");
    dlg.GetDlgItem(IDC_MODEL)->SetWindowText("4294967295");
    dlg.GetDlgItem(IDC_MODEL_NUMBER)->SetWindowText("19.96");
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.count, 42);
    EXPECT_EQ(dlg.total, 4294967295u);
    EXPECT_EQ(dlg.average, 19.96f);
    // The other two fields keep their valid numbers, so each refusal comes from IDC_MODEL alone.
    // -1 must not wrap round to a large DWORD, and 4294967296 is one above the greatest.
    for (const char* bad : {"", "4x", "-1", "4294967296"}) {
      dlg.GetDlgItem(IDC_MODEL)->SetWindowText(bad);
      EXPECT_FALSE(dlg.UpdateData(TRUE)) << bad;
    }
  });
}

TEST(DataExchange, TextOfAnyCharactersGoesBothWaysUnchanged) {
  ExchangeDlg dlg;
  dlg.numbers = false;
  ui_test::RunModal(dlg, [&] {
    // Empty and blank-only text, a four-byte UTF-8 character, and the & and <i> that a widget
    // could take for a mnemonic or markup.
    const char* texts[] = {"", "  ", "ﾊﾝｶｸ 全角 \xF0\x9F\x8E\xB5", "a&b<i>c</i>",
                           "\xC3\xA9\xC3\xA8"};
    for (const char* t : texts) {
      dlg.text = t;
      ASSERT_TRUE(dlg.UpdateData(FALSE));
      // Overwritten so that the comparison below can pass only if the text really came back from
      // the field.
      dlg.text = "changed";
      ASSERT_TRUE(dlg.UpdateData(TRUE));
      EXPECT_EQ(dlg.text, t);
    }
  });
}

}  // namespace
