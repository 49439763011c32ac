// The progress-bar wrapper: created by its run-time class name and as a
// child window from its class identifier, it drives its control through
// the three float properties.
#include "ui/progress_bar.h"

#include <gtest/gtest.h>

#include <QProgressBar>
#include <memory>

#include "platform/window/cdialog.h"
#include "platform/window/runtime_class.h"
#include "res/resource.h"
#include "tests/ui/ui_test_support.h"

namespace {

float Get(CProgressBar& bar, DISPID id) {
  float value = -1.0f;
  bar.InvokeHelper(id, DISPATCH_PROPERTYGET, VT_R4, &value, nullptr);
  return value;
}

TEST(ProgressBar, CreatedByNameAndFromItsClassItShowsTheValueInItsRange) {
  const CRuntimeClass* cls = CRuntimeClass::FromName("CProgressBar");
  ASSERT_EQ(cls, RUNTIME_CLASS(CProgressBar));
  std::unique_ptr<CProgressBar> bar(dynamic_cast<CProgressBar*>(cls->CreateObject()));
  ASSERT_NE(bar, nullptr);

  CDialog dlg(IDD_ABOUTBOX);
  ui_test::RunModal(dlg, [&] {
    ASSERT_TRUE(
        bar->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(5, 6, 105, 16), &dlg, 4321));
    EXPECT_EQ(dlg.GetDlgItem(4321), bar.get());
    auto* widget = qobject_cast<QProgressBar*>(ui_test::WidgetOf(bar.get()));
    ASSERT_NE(widget, nullptr);
    EXPECT_EQ(widget->geometry(), QRect(5, 6, 100, 10));

    bar->SetMin(0);
    bar->SetMax(1001);
    bar->SetValue(500.5f);
    EXPECT_EQ(Get(*bar, 2), 0.0f);
    EXPECT_EQ(Get(*bar, 1), 1001.0f);
    EXPECT_EQ(Get(*bar, 5), 500.5f);
    const double shown = static_cast<double>(widget->value() - widget->minimum()) /
                         (widget->maximum() - widget->minimum());
    EXPECT_NEAR(shown, 500.5 / 1001, 1e-4);
    bar->SetValue(1001);
    EXPECT_EQ(widget->value(), widget->maximum());
  });
  EXPECT_EQ(bar->m_hWnd, nullptr);  // the control went with its dialog
}

}  // namespace
