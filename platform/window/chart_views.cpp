#include "platform/window/chart_views.h"

#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QFontMetricsF>
#include <QGraphicsLineItem>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineSeries>
#include <QPainter>
#include <QPixmap>
#include <QStackedBarSeries>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/window/dialog_font.h"

namespace platform_internal {

namespace {

// Pixels between two labels of an axis, and between a mark's line and its
// text.
constexpr double kLabelGap = 10;
constexpr double kMarkGap = 4;
constexpr int kMarkRows = 3;
constexpr int kBandAlpha = 90;
// The least size of a chart, whatever else the window holds: room for a
// plot that still reads (its labels, its marks' rows) beside the axes.
constexpr int kChartMinWidth = 330;
constexpr int kLineChartMinHeight = 230;
constexpr int kHistogramMinHeight = 180;

const QColor kLineColour(32, 120, 200);
const QColor kReferenceColour(0, 128, 0);
const QColor kFaultColour(210, 0, 0);
const QColor kNoticeColour(230, 120, 0);

QString Text(const CString& s) { return QString::fromUtf8(s.c_str()); }

QColor ToneColour(ChartMarkSet::Tone tone) {
  return tone == ChartMarkSet::Tone::kFault ? kFaultColour : kNoticeColour;
}

QPen ReferencePen() {
  QPen pen(kReferenceColour);
  pen.setStyle(Qt::DashLine);
  pen.setWidth(2);
  return pen;
}

QPen MarkPen(ChartMarkSet::Tone tone) {
  QPen pen(ToneColour(tone));
  pen.setWidth(2);
  return pen;
}

LabelExtent WidthIn(const QFont& font) {
  return [metrics = QFontMetricsF(font)](const std::string& text) {
    return metrics.horizontalAdvance(QString::fromStdString(text));
  };
}

// Between two labels of a vertical axis: their height, so that the grid
// reads as a few round lines rather than a ladder.
double RowGap(const QFont& font) { return QFontMetricsF(font).height(); }

LabelExtent HeightIn(const QFont& font) {
  return [height = QFontMetricsF(font).height()](const std::string&) { return height; };
}

void StyleChart(QChart* chart, const CString& title) {
  chart->setTitle(Text(title));
  chart->setTitleFont(ChartFont(10));
  chart->legend()->hide();  // the panel's own legend stands under it
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(4, 4, 12, 4));  // room for the last label's right half
}

void StyleAxis(QAbstractAxis* axis, const CString& title) {
  axis->setTitleText(Text(title));
  axis->setTitleFont(ChartFont(8));
  axis->setLabelsFont(ChartFont(8));
  axis->setTruncateLabels(false);  // the layout keeps them apart instead
}

// A value axis from `lo` to `hi` whose ticks are the multiples of a round
// step, chosen again whenever the chart's plot area changes.
QValueAxis* RoundAxis(double lo, double hi, const CString& title) {
  auto* axis = new QValueAxis;
  axis->setRange(lo, hi);
  axis->setTickType(QValueAxis::TicksDynamic);
  axis->setTickAnchor(0);
  axis->setTickInterval(hi - lo);
  axis->setLabelFormat(QStringLiteral("%g"));
  StyleAxis(axis, title);
  return axis;
}

void KeepRound(QValueAxis* axis, double lengthPx, const LabelExtent& extent, double gapPx,
               double minStep) {
  const double step = TickStep(axis->min(), axis->max(), lengthPx, extent, gapPx, minStep);
  if (step != axis->tickInterval()) axis->setTickInterval(step);
}

QChartView* ViewOf(QChart* chart, int minHeight) {
  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing, false);
  view->setMinimumSize(kChartMinWidth, minHeight);
  return view;
}

// A legend entry: a short line drawn with the series' pen (or a band in
// its colour), then its name.
QWidget* LegendEntry(const QPen& pen, const CString& name, bool band = false) {
  auto* entry = new QWidget;
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  const double ratio = qApp->devicePixelRatio();
  QPixmap sample(QSize(22, 12) * ratio);
  sample.setDevicePixelRatio(ratio);
  sample.fill(Qt::transparent);
  {
    QPainter painter(&sample);
    if (band) {
      QColor fill = pen.color();
      fill.setAlpha(kBandAlpha);
      painter.fillRect(QRectF(6, 0, 10, 12), fill);
    } else {
      painter.setPen(pen);
      painter.drawLine(QPointF(1, 6), QPointF(21, 6));
    }
  }
  auto* swatch = new QLabel;
  swatch->setPixmap(sample);
  auto* label = new QLabel(Text(name));
  label->setFont(ChartFont(8));
  row->addWidget(swatch);
  row->addWidget(label);
  return entry;
}

// The lines, bands and texts of the marks, laid out again with the plot
// area: each line or band from the bottom of the plot to its top, each
// text beside the
// top of its line on the first row where it stands clear of the others
// (a text that finds none is left out; its line stays).
class MarkLayer {
 public:
  MarkLayer(QChart* chart, QLineSeries* series, const ChartPanel& p)
      : m_chart(chart), m_series(series) {
    const QFont font = ChartFont(8);
    for (const ChartMarkSet& set : p.markSets) {
      for (const ChartMark& mark : set.marks) {
        Mark m;
        m.item = mark.item;
        m.items = std::max(mark.items, 1);
        if (m.items == 1) {
          m.line = new QGraphicsLineItem(chart);
          m.line->setPen(MarkPen(set.tone));
          m.line->setZValue(10);
        } else {
          QColor fill = ToneColour(set.tone);
          fill.setAlpha(kBandAlpha);
          m.band = new QGraphicsRectItem(chart);
          m.band->setPen(Qt::NoPen);
          m.band->setBrush(fill);
          m.band->setZValue(9);
        }
        m.text = new QGraphicsSimpleTextItem(Text(mark.text), chart);
        m.text->setFont(font);
        m.text->setBrush(ToneColour(set.tone));
        m.text->setZValue(11);
        m_rowHeight = std::max(m_rowHeight, m.text->boundingRect().height() + 1);
        m_marks.push_back(m);
      }
    }
  }

  void Place(const QRectF& area) {
    std::vector<MarkSpan> spans;
    for (Mark& m : m_marks) {
      const double x = m_chart->mapToPosition(QPointF(m.item, 0), m_series).x();
      if (m.line) {
        m.line->setLine(x, area.top(), x, area.bottom());
      } else {
        const double end = m_chart->mapToPosition(QPointF(m.item + m.items - 1, 0), m_series).x();
        m.band->setRect(x, area.top(), std::max(end - x, 2.0), area.height());
      }
      const double width = m.text->boundingRect().width();
      m.left = x + kMarkGap + width <= area.right() ? x + kMarkGap : x - kMarkGap - width;
      spans.push_back({m.left, m.left + width});
    }
    const std::vector<int> rows = MarkRows(spans, kMarkRows, kMarkGap);
    for (std::size_t i = 0; i < m_marks.size(); ++i) {
      m_marks[i].text->setVisible(rows[i] >= 0);
      m_marks[i].text->setPos(m_marks[i].left, area.top() + 2 + std::max(rows[i], 0) * m_rowHeight);
    }
  }

 private:
  struct Mark {
    int item = 0, items = 1;
    QGraphicsLineItem* line = nullptr;        // owned by the chart (one item)
    QGraphicsRectItem* band = nullptr;        // or this (a run of items)
    QGraphicsSimpleTextItem* text = nullptr;  // owned by the chart
    double left = 0;
  };
  QChart* m_chart;
  QLineSeries* m_series;
  double m_rowHeight = 0;
  std::vector<Mark> m_marks;
};

}  // namespace

QFont ChartFont(int points) { return DialogFont("ＭＳ Ｐゴシック", points); }

QWidget* LineChartView(const ChartPanel& p) {
  auto* chart = new QChart;
  StyleChart(chart, p.title);
  const double limit = p.valueLimit > 0 ? p.valueLimit : 1;
  const int items = std::max<int>(1, static_cast<int>(p.values.size()));

  auto* line = new QLineSeries;
  line->setPen(QPen(kLineColour, 1));
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(p.values.size()));
  for (std::size_t i = 0; i < p.values.size(); ++i) {
    points.append(QPointF(static_cast<double>(i + 1), std::min(p.values[i], limit)));
  }
  line->replace(points);  // one change, one redraw

  auto* reference = new QLineSeries;
  reference->append(0, p.reference);
  reference->append(items, p.reference);
  reference->setPen(ReferencePen());
  chart->addSeries(reference);
  chart->addSeries(line);  // the values over the reference

  QValueAxis* x = RoundAxis(0, items, p.itemAxis);
  QValueAxis* y = RoundAxis(0, limit, p.valueAxis);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QAbstractSeries* s :
       {static_cast<QAbstractSeries*>(line), static_cast<QAbstractSeries*>(reference)}) {
    s->attachAxis(x);
    s->attachAxis(y);
  }

  auto marks = std::make_shared<MarkLayer>(chart, line, p);
  QObject::connect(chart, &QChart::plotAreaChanged, chart, [=](const QRectF& area) {
    KeepRound(x, area.width(), WidthIn(x->labelsFont()), kLabelGap, 1);
    KeepRound(y, area.height(), HeightIn(y->labelsFont()), RowGap(y->labelsFont()), 0);
    marks->Place(area);
  });

  // The legend: every entry whole, in one row under the chart.
  auto* legend = new QWidget;
  auto* entries = new QHBoxLayout(legend);
  entries->setContentsMargins(0, 0, 0, 2);
  entries->setSpacing(16);
  entries->addStretch(1);
  entries->addWidget(LegendEntry(QPen(kLineColour, 2), p.valueLegend));
  entries->addWidget(LegendEntry(ReferencePen(), p.referenceLegend));
  for (const ChartMarkSet& set : p.markSets) {
    if (set.marks.empty()) continue;
    const bool band = std::any_of(set.marks.begin(), set.marks.end(),
                                  [](const ChartMark& m) { return m.items > 1; });
    entries->addWidget(LegendEntry(MarkPen(set.tone), set.legend, band));
  }
  entries->addStretch(1);

  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(ViewOf(chart, kLineChartMinHeight), 1);
  column->addWidget(legend);
  return box;
}

QWidget* HistogramView(const ChartPanel& p) {
  auto* chart = new QChart;
  StyleChart(chart, p.histogramTitle);
  const ChartBins& bins = p.bins;
  const bool overflow = bins.overflow > 0;
  // The bins at 0 .. size() - 1; the overflow, in red, one empty slot on.
  auto* inside = new QBarSet(QString());
  auto* above = new QBarSet(QString());
  inside->setColor(kLineColour);
  above->setColor(kFaultColour);
  double top = 1;
  for (double c : bins.counts) {
    inside->append(c);
    above->append(0);
    top = std::max(top, c);
  }
  if (overflow) {
    *inside << 0 << 0;
    *above << 0 << bins.overflow;
    top = std::max(top, bins.overflow);
  }
  const int places = static_cast<int>(inside->count());
  auto* bars = new QStackedBarSeries;
  bars->append(inside);
  bars->append(above);
  bars->setBarWidth(0.9);
  chart->addSeries(bars);

  auto* x = new QCategoryAxis;
  x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  x->setRange(-0.5, std::max(places, 1) - 0.5);
  x->setGridLineVisible(false);
  StyleAxis(x, p.histogramAxis);
  QValueAxis* y = RoundAxis(0, top, CString("回数"));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  bars->attachAxis(x);
  bars->attachAxis(y);

  // The overflow's count over its bar, which may be too low to be seen.
  QGraphicsSimpleTextItem* count = nullptr;
  if (overflow) {
    count = new QGraphicsSimpleTextItem(QString::fromStdString(AxisNumber(bins.overflow) + " 回"),
                                        chart);
    count->setFont(ChartFont(8));
    count->setBrush(kFaultColour);
    count->setZValue(11);
  }

  QObject::connect(chart, &QChart::plotAreaChanged, chart, [=](const QRectF& area) {
    const std::vector<BinLabel> labels =
        BinLabels(bins, area.width() / std::max(places, 1), WidthIn(x->labelsFont()), kLabelGap);
    QStringList texts;
    for (const BinLabel& l : labels) texts << QString::fromStdString(l.text);
    if (texts != x->categoriesLabels()) {
      for (const QString& old : x->categoriesLabels()) x->remove(old);
      for (const BinLabel& l : labels) x->append(QString::fromStdString(l.text), l.position);
    }
    // The counts' axis ends at a tick.
    const double step =
        TickStep(0, top, area.height(), HeightIn(y->labelsFont()), RowGap(y->labelsFont()), 1);
    const double end = std::ceil(top / step) * step;
    if (end != y->max()) y->setMax(end);
    if (step != y->tickInterval()) y->setTickInterval(step);
    if (count) {
      const QPointF bar = chart->mapToPosition(QPointF(places - 1, bins.overflow), bars);
      const QRectF box = count->boundingRect();
      count->setPos(std::min(bar.x() - box.width() / 2, area.right() - box.width()),
                    bar.y() - box.height() - 2);
    }
  });
  return ViewOf(chart, kHistogramMinHeight);
}

QWidget* FiguresView(const ChartPanel& p) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* table = new QTableWidget(static_cast<int>(p.table.size()), 2);
  table->setFont(ChartFont(9));
  table->horizontalHeader()->hide();
  table->verticalHeader()->hide();
  table->setEditTriggers(QAbstractItemView::NoEditTriggers);
  table->setSelectionMode(QAbstractItemView::NoSelection);
  table->setFocusPolicy(Qt::NoFocus);
  for (int r = 0; r < static_cast<int>(p.table.size()); ++r) {
    table->setItem(r, 0, new QTableWidgetItem(Text(p.table[r].first)));
    auto* value = new QTableWidgetItem(Text(p.table[r].second));
    value->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
    table->setItem(r, 1, value);
  }
  table->resizeColumnsToContents();
  table->resizeRowsToContents();
  table->horizontalHeader()->setStretchLastSection(true);
  // Every row in sight, without scrolling.
  int height = 2 * table->frameWidth();
  for (int r = 0; r < table->rowCount(); ++r) height += table->rowHeight(r);
  table->setMinimumHeight(height);
  table->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(table, 1);
  QStringList notes;
  for (const CString& n : p.notes) notes << Text(n);
  auto* label = new QLabel(notes.join('\n'));
  label->setFont(ChartFont(9));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #b00000;"));
  if (notes.isEmpty()) label->hide();
  layout->addWidget(label);
  return box;
}

}  // namespace platform_internal
