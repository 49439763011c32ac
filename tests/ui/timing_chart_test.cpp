// The window "タイミングの詳細" on made-up runs (a clean one and one whose
// recording stalled for 0.6 s): what its panels say, and, drawn by the
// real window at its smallest and larger sizes, labels that are whole,
// round and apart, and a legend whose every entry reads whole.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QTextDocument>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/window/chart_window.h"
#include "tests/made_up_runs.h"
#include "tests/ui/ui_test_support.h"
#include "ui/timing_details.h"

namespace {

const CString* Row(const ChartPanel& p, const char* name) {
  for (const auto& [label, value] : p.table) {
    if (label.str() == name) return &value;
  }
  return nullptr;
}

const ChartBins& Bins(const ChartPanel& p) { return p.bins; }

int FullestBin(const ChartBins& b) {
  return static_cast<int>(std::max_element(b.counts.begin(), b.counts.end()) - b.counts.begin());
}

TEST(TimingChart, ACleanRunIsOneHillCentredOnTwentyMilliseconds) {
  const auto run = made_up::CleanRun();
  const ChartContent c = TimingDetailsContent(*run);
  ASSERT_EQ(c.panels.size(), 2u);
  for (const ChartPanel& p : c.panels) {
    SCOPED_TRACE(p.title.str());
    EXPECT_EQ(p.valueLimit, 60);
    EXPECT_DOUBLE_EQ(Bins(p).width, 0.5);
    EXPECT_DOUBLE_EQ(Bins(p).Centre(FullestBin(Bins(p))), 20);
    EXPECT_EQ(Bins(p).overflow, 0);
    for (const ChartMarkSet& set : p.markSets) EXPECT_TRUE(set.marks.empty()) << set.legend.str();
    EXPECT_EQ(p.valueLegend.str(), "バッファの間隔");
    EXPECT_EQ(p.referenceLegend.str(), "基準 20 ms");
    ASSERT_NE(Row(p, "周期 / リング"), nullptr);
    EXPECT_EQ(Row(p, "周期 / リング")->str(), "20 ms / 200 ms");
  }
  // The device by its own name, not by ALSA's kind of plugin.
  ASSERT_NE(Row(c.panels[0], "デバイス"), nullptr);
  EXPECT_EQ(Row(c.panels[0], "デバイス")->str(), "Monitor of Built-in Audio");
  EXPECT_EQ(Row(c.panels[1], "デバイス")->str(), "Built-in Audio Analog Stereo");
  for (const ChartPanel& p : c.panels) {
    for (const auto& [label, value] : p.table)
      EXPECT_EQ(value.str().find("IOPLUG"), std::string::npos);
  }
  EXPECT_NE(Row(c.panels[0], "まとめて届いたバッファ"), nullptr);
  EXPECT_NE(Row(c.panels[1], "まとめて戻ったバッファ"), nullptr);

  // A card whose every interval is within 0.2 ms of 20 ms: one bar.
  made_up::MakeDirection(run->recording, 1001, 0, 100);
  const ChartBins tight = TimingDetailsContent(*run).panels[0].bins;
  EXPECT_EQ(std::count_if(tight.counts.begin(), tight.counts.end(), [](double n) { return n > 0; }),
            1);
  EXPECT_EQ(tight.counts[FullestBin(tight)], 1000);
}

TEST(TimingChart, AStallIsMarkedWithItsLengthAndTheCatchUpAsABand) {
  const auto run = made_up::StalledRun(600);
  const ChartContent c = TimingDetailsContent(*run);
  const ChartPanel& rec = c.panels[0];
  ASSERT_EQ(rec.markSets.size(), 2u);
  const ChartMarkSet& gaps = rec.markSets[0];
  const ChartMarkSet& burst = rec.markSets[1];
  EXPECT_EQ(gaps.legend.str(), "途切れ");
  ASSERT_EQ(gaps.marks.size(), 1u);
  EXPECT_EQ(gaps.marks[0].item, 500);
  EXPECT_EQ(gaps.marks[0].text.str(), "600 ms");
  EXPECT_EQ(burst.legend.str(), "まとめて届いた");
  ASSERT_EQ(burst.marks.size(), 1u);
  EXPECT_EQ(burst.marks[0].item, 500);
  EXPECT_EQ(burst.marks[0].items, 30);
  EXPECT_EQ(burst.marks[0].text.str(), "30 個");
  // The chart keeps its ordinary range; the stall is counted beyond it.
  EXPECT_EQ(rec.valueLimit, 60);
  EXPECT_DOUBLE_EQ(Bins(rec).width, 1);
  EXPECT_DOUBLE_EQ(Bins(rec).Centre(FullestBin(Bins(rec))), 20);
  EXPECT_EQ(Bins(rec).overflow, 1);
  EXPECT_DOUBLE_EQ(Bins(rec).overflowAbove, 60.5);
  EXPECT_EQ(c.panels[1].markSets[1].legend.str(), "まとめて戻った");

  // A longer stall on a worse card: the chart's top is still round.
  made_up::MakeDirection(run->recording, 1001, 0, 30000, {300, 1500, 74});
  const ChartPanel worse = TimingDetailsContent(*run).panels[0];
  const double step = NiceStep(worse.valueLimit / 6);
  EXPECT_GT(worse.valueLimit, 60);
  EXPECT_DOUBLE_EQ(std::fmod(worse.valueLimit, step), 0) << worse.valueLimit;
  const auto& marks = worse.markSets[0].marks;
  const auto stall =
      std::find_if(marks.begin(), marks.end(), [](const ChartMark& m) { return m.item == 300; });
  ASSERT_NE(stall, marks.end());
  int ms = 0;
  ASSERT_EQ(std::sscanf(stall->text.c_str(), "%d ms", &ms), 1) << stall->text.str();
  EXPECT_NEAR(ms, 1500, 60) << "the stall, give or take the card's jitter";
}

// The real window, drawn at a size: every text it draws on its charts.
struct DrawnText {
  QString text;
  QRectF box;  // the glyphs' box, in the window's coordinates
};

std::vector<std::vector<DrawnText>> TextsOfEachChart(QWidget* window) {
  std::vector<std::vector<DrawnText>> charts;
  for (QChartView* view : window->findChildren<QChartView*>()) {
    std::vector<DrawnText> texts;
    for (QGraphicsItem* item : view->scene()->items()) {
      if (!item->isVisible()) continue;  // (Qt keeps empty texts for titles not set)
      if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) {
        const double margin = t->document()->documentMargin();
        texts.push_back(
            {t->toPlainText(), t->sceneBoundingRect().adjusted(margin, margin, -margin, -margin)});
      } else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item)) {
        texts.push_back({s->text(), s->sceneBoundingRect()});
      }
    }
    texts.erase(std::remove_if(texts.begin(), texts.end(),
                               [](const DrawnText& t) { return t.text.isEmpty(); }),
                texts.end());
    charts.push_back(texts);
  }
  return charts;
}

QWidget* ShownWindow() {
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w->isVisible() && w->windowTitle() == QString::fromUtf8(kTimingDetailsTitle)) return w;
  }
  return nullptr;
}

TEST(TimingChart, TheWindowsTextsAreWholeRoundAndApartAtEverySize) {
  const auto run = made_up::StalledRun(600);
  ChartContent content = TimingDetailsContent(*run);
  // A third panel whose notes run long (as the machine's findings do):
  // the charts keep their room, the window scrolls instead.
  ChartPanel third = content.panels[1];
  third.title = "第三のパネル";
  for (int i = 0; i < 8; ++i) {
    third.notes.push_back(
        "[注意] 長い説明: 測定中、ほかのプログラムも同じデバイスを使っていました。サウンドサーバ"
        "の処理の単位や負荷が変わり、測定の結果に表れることがあります。");
  }
  content.panels.push_back(third);
  ChartWindow window;
  window.Show(nullptr, content);
  ui_test::ProcessEvents();
  auto* area = qobject_cast<QScrollArea*>(ShownWindow());
  ASSERT_NE(area, nullptr);
  const QSize smallest =
      area->widget()->minimumSizeHint().expandedTo(area->widget()->minimumSize());
  for (const QSize size : {smallest, QSize(1100, 900), QSize(1700, 1000)}) {
    SCOPED_TRACE(testing::Message() << size.width() << "x" << size.height() << " at scale "
                                    << qApp->devicePixelRatio());
    area->widget()->resize(size);
    ui_test::ProcessEvents();
    // Every chart keeps room for its figures: a plot area of readable size.
    for (QChartView* view : area->findChildren<QChartView*>()) {
      const QRectF plot = view->chart()->plotArea();
      EXPECT_GE(plot.height(), 80) << view->chart()->title().toStdString();
      EXPECT_GE(plot.width(), 200) << view->chart()->title().toStdString();
    }
    int histogramTwenty = 0, overflowLabels = 0, stallTexts = 0;
    for (const std::vector<DrawnText>& texts : TextsOfEachChart(area)) {
      for (std::size_t i = 0; i < texts.size(); ++i) {
        EXPECT_FALSE(texts[i].text.contains(QStringLiteral("..."))) << texts[i].text.toStdString();
        EXPECT_FALSE(texts[i].text.contains(QChar(0x2026))) << texts[i].text.toStdString();
        for (std::size_t j = i + 1; j < texts.size(); ++j) {
          EXPECT_FALSE(texts[i].box.intersects(texts[j].box))
              << '"' << texts[i].text.toStdString() << "\" and \"" << texts[j].text.toStdString()
              << '"';
        }
        histogramTwenty += texts[i].text == QStringLiteral("20");
        overflowLabels += texts[i].text == QString::fromUtf8("60.5超");
        stallTexts += texts[i].text == QStringLiteral("600 ms");
      }
    }
    // 20 is named on each histogram and on the interval charts' axes.
    EXPECT_GE(histogramTwenty, 6);
    EXPECT_EQ(overflowLabels, 1);
    EXPECT_EQ(stallTexts, 1);

    // The legends: every entry as the program named it, drawn whole.
    QStringList legends;
    for (QLabel* label : area->findChildren<QLabel*>()) {
      if (!label->isVisible() || !label->pixmap().isNull() || label->wordWrap()) continue;
      legends << label->text();
      EXPECT_GE(label->width(), label->sizeHint().width()) << label->text().toStdString();
    }
    for (const char* name : {"バッファの間隔", "基準 20 ms", "途切れ", "まとめて届いた"}) {
      EXPECT_TRUE(legends.contains(QString::fromUtf8(name))) << name;
    }
    EXPECT_FALSE(legends.contains(QString::fromUtf8("まとめて戻った")))
        << "the playback caught nothing up";
  }
}

// The exported picture holds every note whole, however many the run has:
// the notes are the one part of it that wraps, and the picture grows for
// them instead of cutting their last lines off. Each note wraps alike, so
// n notes drawn whole take n times the rows of one.
TEST(TimingChart, TheExportedPictureHoldsEveryNoteWhole) {
  const auto run = made_up::CleanRun();  // nothing else drawn in red
  const auto rowsOfNotes = [&](int count) {
    ChartContent content = TimingDetailsContent(*run);
    for (ChartPanel& p : content.panels) p.notes.clear();
    for (int i = 0; i < count; ++i) {
      content.panels[1].notes.push_back(
          "[注意] 長い説明: 測定中、ほかのプログラムも同じデバイスを使っていました。サウンドサーバ"
          "の処理の単位や負荷が変わり、測定の結果に表れることがあります。");
    }
    const std::string png = ChartWindow::PngBytes(content);
    QImage picture;
    EXPECT_TRUE(picture.loadFromData(reinterpret_cast<const uchar*>(png.data()),
                                     static_cast<int>(png.size()), "PNG"));
    EXPECT_GE(picture.width(), 1100);
    EXPECT_GE(picture.height(), 900);
    int rows = 0;  // rows with a pixel of the notes' red
    for (int y = 0; y < picture.height(); ++y) {
      for (int x = 0; x < picture.width(); ++x) {
        const QColor c = picture.pixelColor(x, y);
        if (c.red() > 120 && c.green() < 60 && c.blue() < 60) {
          ++rows;
          break;
        }
      }
    }
    return rows;
  };
  const int one = rowsOfNotes(1);
  ASSERT_GT(one, 0);
  EXPECT_EQ(rowsOfNotes(0), 0);
  for (const int count : {4, 12}) EXPECT_EQ(rowsOfNotes(count), count * one) << count << " notes";
}

}  // namespace
