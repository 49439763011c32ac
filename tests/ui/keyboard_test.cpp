// The keyboard in the main window through a run: a button that goes off
// under the focus leaves the keys nowhere that acts, Enter presses the
// default button only while it is on, and only the ways out end the window.
#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include "audio/engine_messages.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::MainWindowTest;
using ui_test::ProcessEvents;
using ui_test::ProgressValue;
using ui_test::TestMeterDlg;
using ui_test::WidgetOf;

// A click with the mouse, which also gives the button the focus.
void MouseClick(CWnd& dlg, int id) {
  QWidget* w = WidgetOf(dlg.GetDlgItem(id));
  ASSERT_NE(w, nullptr);
  const QPointF at(w->width() / 2.0, w->height() / 2.0);
  const QPointF global = w->mapToGlobal(at);
  QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton,
                    Qt::NoModifier);
  QApplication::sendEvent(w, &press);
  QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton,
                      Qt::NoModifier);
  QApplication::sendEvent(w, &release);
  ProcessEvents();
}

void Key(int key) {
  ui_test::PressKey(key, Qt::NoModifier, key == Qt::Key_Space ? QString(" ") : QString());
  ProcessEvents();
}

// The window's visible state: what a stray key must not change.
struct Look {
  bool up, record, play, exportOn;
  float progress;
  std::size_t boxes, shellCalls;
  bool operator==(const Look&) const = default;
};

enum class Outcome { kNothing, kRecordingStarts, kEnds };

struct Row {
  const char* state;
  void (*reach)(TestMeterDlg&);
  int key;
  Outcome outcome;
};

// The done handlers' tone moves the virtual clock on, and the engine still
// running posts its progress meanwhile: let the window take all of it.
void Settle() {
  ProcessEvents();
  ProcessEvents();
}

void PrintTo(const Row& row, std::ostream* os) { *os << row.state << ", key " << row.key; }

void StartWithEnter(TestMeterDlg&) { Key(Qt::Key_Return); }
void StartWithClick(TestMeterDlg& d) { MouseClick(d, IDOK); }
void Recorded(TestMeterDlg& d) {
  StartWithClick(d);
  d.PostMessage(UWM_RECORD_DONE, 0, 0);
  Settle();
}
void RecordedAfterEnter(TestMeterDlg& d) {
  StartWithEnter(d);
  d.PostMessage(UWM_RECORD_DONE, 0, 0);
  Settle();
}
void Playing(TestMeterDlg& d) {
  Recorded(d);
  MouseClick(d, IDC_PLAY_START);
}
void Finished(TestMeterDlg& d) {
  Playing(d);
  d.m_store.count = 0;  // no statistics: only the states matter here
  d.PostMessage(UWM_PLAY_DONE, 0, 0);
  Settle();
}

class KeyboardTest : public MainWindowTest, public ::testing::WithParamInterface<Row> {};

TEST_P(KeyboardTest, AKeyInAStateDoesWhatTheDialogManagerWould) {
  const Row& row = GetParam();
  Look before{}, after{};
  bool reached = false;
  const INT_PTR result = Run([&](TestMeterDlg& dlg) {
    auto look = [&] {
      return Look{dlg.IsWindowVisible() != FALSE,
                  Enabled(dlg, IDOK),
                  Enabled(dlg, IDC_PLAY_START),
                  Enabled(dlg, IDC_EXPORT),
                  ProgressValue(dlg.m_progress),
                  boxes.shown().size(),
                  shell.calls().size()};
    };
    row.reach(dlg);
    reached = dlg.IsWindowVisible();
    before = look();
    Key(row.key);
    after = dlg.m_hWnd ? look() : Look{};
  });
  ASSERT_TRUE(reached) << "the way into the state ended the window";
  switch (row.outcome) {
    case Outcome::kNothing:
      EXPECT_EQ(after, before);
      EXPECT_NE(result, IDOK);
      break;
    case Outcome::kRecordingStarts:
      EXPECT_TRUE(after.up);
      EXPECT_TRUE(before.record);
      EXPECT_FALSE(after.record);
      EXPECT_EQ(after.progress, 0.0f);
      break;
    case Outcome::kEnds:
      EXPECT_FALSE(after.up);
      EXPECT_EQ(result, IDCANCEL);
      break;
  }
}

constexpr int kReturn = Qt::Key_Return;
constexpr int kEnter = Qt::Key_Enter;  // the keypad's
constexpr int kSpace = Qt::Key_Space;
constexpr int kEscape = Qt::Key_Escape;

INSTANTIATE_TEST_SUITE_P(
    , KeyboardTest,
    ::testing::Values(Row{"Ready", [](TestMeterDlg&) {}, kReturn, Outcome::kRecordingStarts},
                      Row{"Ready", [](TestMeterDlg&) {}, kSpace, Outcome::kRecordingStarts},
                      Row{"RecordingAfterEnter", StartWithEnter, kReturn, Outcome::kNothing},
                      Row{"RecordingAfterEnter", StartWithEnter, kEnter, Outcome::kNothing},
                      Row{"RecordingAfterEnter", StartWithEnter, kSpace, Outcome::kNothing},
                      Row{"RecordingAfterClick", StartWithClick, kReturn, Outcome::kNothing},
                      Row{"RecordingAfterClick", StartWithClick, kSpace, Outcome::kNothing},
                      Row{"RecordingAfterClick", StartWithClick, kEscape, Outcome::kEnds},
                      Row{"Recorded", Recorded, kReturn, Outcome::kNothing},
                      Row{"Recorded", Recorded, kSpace, Outcome::kNothing},
                      Row{"RecordedAfterEnter", RecordedAfterEnter, kReturn, Outcome::kNothing},
                      Row{"RecordedAfterEnter", RecordedAfterEnter, kSpace, Outcome::kNothing},
                      Row{"PlayingAfterClick", Playing, kReturn, Outcome::kNothing},
                      Row{"PlayingAfterClick", Playing, kSpace, Outcome::kNothing},
                      Row{"Finished", Finished, kReturn, Outcome::kNothing},
                      Row{"Finished", Finished, kSpace, Outcome::kNothing},
                      Row{"Finished", Finished, kEscape, Outcome::kEnds}),
    [](const ::testing::TestParamInfo<Row>& info) {
      const char* key = info.param.key == kReturn  ? "Return"
                        : info.param.key == kEnter ? "KeypadEnter"
                        : info.param.key == kSpace ? "Space"
                                                   : "Escape";
      return std::string(info.param.state) + "_" + key;
    });

// Tab still moves on from where the disabled button was held, and the
// button Tab reaches acts on Enter.
TEST_F(MainWindowTest, AfterTheRecordButtonGoesOffTabReachesTheNextButton) {
  Run([&](TestMeterDlg& dlg) {
    Key(Qt::Key_Return);
    ASSERT_FALSE(Enabled(dlg, IDOK));
    Key(Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), WidgetOf(dlg.GetDlgItem(IDCANCEL)));
    EXPECT_TRUE(dlg.IsWindowVisible());
  });
}

}  // namespace
