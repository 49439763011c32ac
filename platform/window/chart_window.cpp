#include "platform/window/chart_window.h"

#include <QBarSeries>
#include <QBarSet>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeySequence>
#include <QLabel>
#include <QLineSeries>
#include <QPixmap>
#include <QPointer>
#include <QScatterSeries>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QTableWidget>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

#include "platform/window/dialog_font.h"
#include "platform/window/window_link.h"

namespace {

constexpr int kWidth = 1100;
constexpr int kHeight = 900;
constexpr int kMinWidth = 760;
constexpr int kMinHeight = 720;

QString Text(const CString& s) { return QString::fromUtf8(s.c_str()); }

QFont Font(int points) { return platform_internal::DialogFont("ＭＳ Ｐゴシック", points); }

void StyleChart(QChart* chart, const CString& title) {
  chart->setTitle(Text(title));
  chart->setTitleFont(Font(10));
  chart->legend()->setFont(Font(8));
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->setAnimationOptions(QChart::NoAnimation);
  chart->setMargins(QMargins(4, 4, 4, 4));
}

void StyleAxis(QAbstractAxis* axis, const CString& title) {
  axis->setTitleText(Text(title));
  axis->setTitleFont(Font(8));
  axis->setLabelsFont(Font(8));
}

QChartView* LineChart(const ChartPanel& p) {
  auto* chart = new QChart;
  StyleChart(chart, p.title);
  const double limit = p.valueLimit > 0 ? p.valueLimit : 1;
  const int items = std::max<int>(1, static_cast<int>(p.values.size()));

  auto* line = new QLineSeries;
  line->setName(Text(p.valueAxis));
  auto* clipped = new QScatterSeries;
  clipped->setName(QStringLiteral("↑"));
  clipped->setColor(Qt::red);
  clipped->setMarkerSize(7);
  QList<QPointF> points;
  points.reserve(static_cast<qsizetype>(p.values.size()));
  for (std::size_t i = 0; i < p.values.size(); ++i) {
    const double v = std::min(p.values[i], limit);
    points.append(QPointF(static_cast<double>(i + 1), v));
    if (p.values[i] > limit) clipped->append(static_cast<double>(i + 1), limit);
  }
  line->replace(points);  // one change, one redraw
  chart->addSeries(line);

  auto* reference = new QLineSeries;
  reference->setName(Text(p.referenceLabel));
  reference->append(1, p.reference);
  reference->append(items, p.reference);
  QPen dashed(QColor(0, 128, 0));
  dashed.setStyle(Qt::DashLine);
  dashed.setWidth(2);
  reference->setPen(dashed);
  chart->addSeries(reference);

  std::vector<QAbstractSeries*> all{line, reference};
  for (const ChartMark& m : p.marks) {
    auto* mark = new QLineSeries;
    mark->setName(Text(m.label));
    mark->append(m.item, 0);
    mark->append(m.item, limit);
    QPen pen(Qt::red);
    pen.setWidth(2);
    mark->setPen(pen);
    chart->addSeries(mark);
    all.push_back(mark);
  }
  if (clipped->count() > 0) {
    chart->addSeries(clipped);
    all.push_back(clipped);
  } else {
    delete clipped;
  }

  auto* x = new QValueAxis;
  x->setRange(1, items);
  x->setLabelFormat("%d");
  StyleAxis(x, p.itemAxis);
  auto* y = new QValueAxis;
  y->setRange(0, limit);
  StyleAxis(y, p.valueAxis);
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  for (QAbstractSeries* s : all) {
    s->attachAxis(x);
    s->attachAxis(y);
  }
  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing, false);
  return view;
}

QChartView* Histogram(const ChartPanel& p) {
  auto* chart = new QChart;
  StyleChart(chart, p.histogramTitle);
  auto* set = new QBarSet(Text(p.histogramTitle));
  double top = 1;
  for (double c : p.binCounts) {
    set->append(c);
    top = std::max(top, c);
  }
  auto* bars = new QBarSeries;
  bars->append(set);
  bars->setBarWidth(0.9);
  chart->addSeries(bars);
  chart->legend()->hide();
  // Bar i stands at i; each named bin gets its label under it.
  auto* x = new QCategoryAxis;
  x->setLabelsPosition(QCategoryAxis::AxisLabelsPositionOnValue);
  const int bins = static_cast<int>(p.binCounts.size());
  x->setRange(-0.5, bins - 0.5);
  for (int i = 0; i < bins && i < static_cast<int>(p.binLabels.size()); ++i) {
    if (!p.binLabels[i].IsEmpty()) x->append(Text(p.binLabels[i]), i);
  }
  x->setGridLineVisible(false);
  StyleAxis(x, p.histogramAxis);
  auto* y = new QValueAxis;
  y->setRange(0, top * 1.05);
  y->setLabelFormat("%d");
  StyleAxis(y, CString("回数"));
  chart->addAxis(x, Qt::AlignBottom);
  chart->addAxis(y, Qt::AlignLeft);
  bars->attachAxis(x);
  bars->attachAxis(y);
  auto* view = new QChartView(chart);
  view->setRenderHint(QPainter::Antialiasing, false);
  return view;
}

QWidget* Table(const ChartPanel& p) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* table = new QTableWidget(static_cast<int>(p.table.size()), 2);
  table->setFont(Font(9));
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
  label->setFont(Font(9));
  label->setWordWrap(true);
  label->setStyleSheet(QStringLiteral("color: #b00000;"));
  if (notes.isEmpty()) label->hide();
  layout->addWidget(label);
  return box;
}

// The panels side by side, at the size they are drawn at.
QWidget* Build(const ChartContent& content) {
  auto* w = new QWidget;
  w->setFont(Font(9));
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(6, 6, 6, 6);
  for (int c = 0; c < static_cast<int>(content.panels.size()); ++c) {
    const ChartPanel& p = content.panels[c];
    grid->addWidget(LineChart(p), 0, c);
    grid->addWidget(Histogram(p), 1, c);
    grid->addWidget(Table(p), 2, c);
  }
  grid->setRowStretch(0, 3);
  grid->setRowStretch(1, 2);
  grid->setRowStretch(2, 0);
  w->setMinimumSize(kMinWidth, kMinHeight);  // below that the window scrolls
  w->resize(kWidth, kHeight);
  return w;
}

// The window: the panels in a scrolling frame, as large as the screen
// allows (at a scale of 2 a small screen shows part, and scrolls).
QWidget* BuildWindow(const ChartContent& content, QWidget* parent) {
  auto* w = new QScrollArea(parent);
  w->setWindowFlags(Qt::Window);
  w->setWindowTitle(Text(content.title));
  w->setFont(Font(9));
  w->setWidget(Build(content));
  w->setWidgetResizable(true);
  w->setFrameShape(QFrame::NoFrame);
  QSize size(kWidth + 2, kHeight + 2);
  if (const QScreen* screen = parent ? parent->screen() : QGuiApplication::primaryScreen()) {
    size = size.boundedTo(screen->availableGeometry().size() * 0.95);
  }
  w->resize(size);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), w);
  QObject::connect(escape, &QShortcut::activated, w, &QWidget::close);
  return w;
}

}  // namespace

struct ChartWindow::Impl {
  QPointer<QWidget> window;
};

ChartWindow::ChartWindow() : m_impl(std::make_unique<Impl>()) {}

ChartWindow::~ChartWindow() { delete m_impl->window.data(); }

void ChartWindow::Show(HWND owner, const ChartContent& content) {
  QWidget* parent = nullptr;
  if (auto* link = platform_internal::WindowLink::FromHandle(owner)) parent = link->Widget();
  QPoint at;
  const bool wasOpen = m_impl->window && m_impl->window->isVisible();
  if (wasOpen) at = m_impl->window->pos();
  delete m_impl->window.data();
  QWidget* w = BuildWindow(content, parent);
  w->setAttribute(Qt::WA_DeleteOnClose);
  // Never modal: the owner keeps its input while this is open.
  w->setWindowModality(Qt::NonModal);
  if (wasOpen) w->move(at);
  m_impl->window = w;
  w->show();
  w->raise();
  w->activateWindow();
}

void ChartWindow::Close() {
  if (m_impl->window) m_impl->window->close();
}

bool ChartWindow::IsOpen() const { return m_impl->window && m_impl->window->isVisible(); }

CString ChartWindow::Title() const {
  if (!m_impl->window) return CString();
  return CString(m_impl->window->windowTitle().toUtf8().constData());
}

BOOL ChartWindow::SavePng(const ChartContent& content, const char* path) {
  QWidget* w = Build(content);
  w->setWindowTitle(Text(content.title));
  w->setFixedSize(kWidth, kHeight);
  w->setAttribute(Qt::WA_DontShowOnScreen);
  w->show();  // lays it out without putting it on the screen
  const QPixmap picture = w->grab();
  delete w;
  return picture.save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}
