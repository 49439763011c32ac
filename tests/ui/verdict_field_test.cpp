// The verdict field: every line of every verdict can be read in the window,
// in a field that keeps the place and size its template gives it.
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextLayout>
#include <QWidget>
#include <cstdlib>
#include <string>
#include <vector>

#include "analysis/quality_rating.h"
#include "audio/engine_messages.h"
#include "tests/ui/main_window_fixture.h"

namespace {

using ui_test::MainWindowTest;
using ui_test::ProcessEvents;
using ui_test::TestMeterDlg;

QPlainTextEdit* VerdictField(CWnd& dlg) {
  return qobject_cast<QPlainTextEdit*>(ui_test::WidgetOf(dlg.GetDlgItem(IDC_VERDICT)));
}

// Whether the user can bring every part of the field's text into view: each
// line fits the field's width or the field scrolls sideways far enough, and
// all lines fit its height or it scrolls down to the last.
testing::AssertionResult AllOfItCanBeRead(QPlainTextEdit* e) {
  ProcessEvents();
  const QFontMetrics fm(e->font());
  const QStringList lines = e->toPlainText().split('\n');
  const int margin = static_cast<int>(2 * e->document()->documentMargin());
  const int width = e->viewport()->width();
  const QScrollBar* across = e->horizontalScrollBar();
  for (const QString& line : lines) {
    if (e->lineWrapMode() != QPlainTextEdit::NoWrap) break;  // wrapped lines fit by themselves
    const int needed = fm.horizontalAdvance(line) + margin;
    if (needed <= width) continue;
    if (!across->isVisible() || across->maximum() + width < needed) {
      return testing::AssertionFailure()
             << "cut at the right edge (" << needed << " px in " << width << " px, scrolls "
             << (across->isVisible() ? across->maximum() : 0) << "): " << line.toStdString();
    }
  }
  int rows = 0, written = 0;  // rows laid out; up to the last that holds text
  for (QTextBlock b = e->document()->begin(); b.isValid(); b = b.next()) {
    rows += b.layout() && b.layout()->lineCount() > 0 ? b.layout()->lineCount() : 1;
    if (!b.text().isEmpty()) written = rows;
  }
  rows = written;
  const int fitting = (e->viewport()->height() - margin) / fm.lineSpacing();
  const QScrollBar* down = e->verticalScrollBar();
  if (rows > fitting && (!down->isVisible() || down->maximum() < 1)) {
    return testing::AssertionFailure()
           << rows << " rows, " << fitting << " shown, and no way down to the rest";
  }
  return testing::AssertionSuccess();
}

TEST_F(MainWindowTest, EveryVerdictCanBeReadWholeInTheVerdictField) {
  const float errors[] = {0.0f, 0.5f, 1.5f};  // inside, middle, outer band
  Run([&](TestMeterDlg& dlg) {
    QPlainTextEdit* field = VerdictField(dlg);
    ASSERT_NE(field, nullptr);
    const QRect place = field->geometry();
    for (float rec : errors) {
      for (float play : errors) {
        for (float jitter : {0.0f, 15.0f}) {
          const CString verdict = VerdictText(rec, play, jitter);
          dlg.GetDlgItem(IDC_VERDICT)->SetWindowText(verdict);
          EXPECT_TRUE(AllOfItCanBeRead(field)) << verdict.str();
          EXPECT_EQ(field->geometry(), place);
        }
      }
    }
  });
}

// Intervals of a measurement, taken in turn from `pattern`.
void Fill(MeasurementStore& store, const std::vector<DWORD>& pattern) {
  store.count = 1001;
  store.stamps[0] = 5000;
  for (int i = 1; i < 1001; ++i) {
    store.stamps[i] = store.stamps[i - 1] + pattern[(i - 1) % pattern.size()];
  }
}

// Three whole runs through the window's done handlers, from stored stamps:
// level 10, level 6 (with a recording that jitters) and level 2. Each
// window is saved as a picture in ui-artifacts/verdicts of the working
// folder, or in ORVENDA_SHOTS_DIR when set (and once more with the verdict
// scrolled to its end, when it scrolls).
TEST_F(MainWindowTest, TheVerdictsOfLevelsTenSixAndTwoCanBeReadInTheWindow) {
  const struct {
    const char* name;
    std::vector<DWORD> rec, play;
    const char* level;
  } runs[] = {
      {"level-10", {20}, {20}, "レベル１０"},
      {"level-6", {5, 35}, {20, 21, 20, 21, 21, 20, 21, 20, 21, 21}, "レベル６"},
      {"level-2", {5, 36}, {21, 21, 20}, "レベル２"},
  };
  const char* chosen = std::getenv("ORVENDA_SHOTS_DIR");
  const QString shots = chosen ? QString::fromLocal8Bit(chosen) : QString("ui-artifacts/verdicts");
  for (const auto& run : runs) {
    SCOPED_TRACE(run.name);
    Run([&](TestMeterDlg& dlg) {
      Fill(dlg.m_store, run.rec);
      dlg.PostMessage(UWM_RECORD_DONE, 0, 0);
      ProcessEvents();
      Fill(dlg.m_store, run.play);
      dlg.PostMessage(UWM_PLAY_DONE, 0, 0);
      ProcessEvents();
      ProcessEvents();
      ASSERT_EQ(Field(dlg, IDC_VERDICT).find(run.level), 0u) << Field(dlg, IDC_VERDICT);
      EXPECT_TRUE(AllOfItCanBeRead(VerdictField(dlg)));
      QDir().mkpath(shots);
      const QString name = QDir(shots).filePath(run.name);
      ui_test::WidgetOf(&dlg)->grab().save(name + ".png");
      QScrollBar* down = VerdictField(dlg)->verticalScrollBar();
      if (down->isVisible()) {  // and scrolled to its end
        down->setValue(down->maximum());
        ui_test::WidgetOf(&dlg)->grab().save(name + "-end.png");
      }
    });
  }
}

}  // namespace
