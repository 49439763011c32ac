#include "platform/window/chart_window.h"

#include <QBuffer>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPixmap>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <algorithm>

#include "platform/window/chart_views.h"
#include "platform/window/window_link.h"

namespace {

using platform_internal::ChartFont;

constexpr int kWidth = 1100;
constexpr int kHeight = 900;

QString Text(const CString& s) { return QString::fromUtf8(s.c_str()); }

// The size the panels are drawn at: the usual one, or what their least
// sizes need when that is more (more panels, longer legends, and the
// notes, which wrap: their height is only known for a width).
QSize DrawnSize(const QWidget* panels) {
  QSize size = QSize(kWidth, kHeight).expandedTo(panels->minimumSizeHint());
  if (const QLayout* layout = panels->layout(); layout && layout->hasHeightForWidth()) {
    size.setHeight(std::max(size.height(), layout->totalMinimumHeightForWidth(size.width())));
  }
  return size;
}

// The panels side by side, at the size they are drawn at.
QWidget* Build(const ChartContent& content) {
  auto* w = new QWidget;
  w->setFont(ChartFont(9));
  auto* grid = new QGridLayout(w);
  grid->setContentsMargins(6, 6, 6, 6);
  for (int c = 0; c < static_cast<int>(content.panels.size()); ++c) {
    const ChartPanel& p = content.panels[c];
    grid->addWidget(platform_internal::LineChartView(p), 0, c);
    grid->addWidget(platform_internal::HistogramView(p), 1, c);
    grid->addWidget(platform_internal::FiguresView(p), 2, c);
  }
  grid->setRowStretch(0, 3);
  grid->setRowStretch(1, 2);
  grid->setRowStretch(2, 0);
  // No size of its own below the layout's: each chart keeps its least size
  // (platform/window/chart_views.h), the tables and notes theirs, and a
  // window smaller than that scrolls.
  w->resize(DrawnSize(w));
  return w;
}

// The window: the panels in a scrolling frame, as large as the screen
// allows (at a scale of 2 a small screen shows part, and scrolls).
QWidget* BuildWindow(const ChartContent& content, QWidget* parent) {
  auto* w = new QScrollArea(parent);
  w->setWindowFlags(Qt::Window);
  w->setWindowTitle(Text(content.title));
  w->setFont(ChartFont(9));
  QWidget* panels = Build(content);
  w->setWidget(panels);
  w->setWidgetResizable(true);
  w->setFrameShape(QFrame::NoFrame);
  QSize size = DrawnSize(panels) + QSize(2, 2);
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

namespace {

QPixmap Picture(QWidget* w, const ChartContent& content) {
  w->setWindowTitle(Text(content.title));
  w->setFixedSize(DrawnSize(w));
  w->setAttribute(Qt::WA_DontShowOnScreen);
  w->show();  // lays it out without putting it on the screen
  const QPixmap picture = w->grab();
  delete w;
  return picture;
}

}  // namespace

std::string ChartWindow::PngBytes(const ChartContent& content) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  if (!buffer.open(QIODevice::WriteOnly) ||
      !Picture(Build(content), content).save(&buffer, "PNG")) {
    return {};
  }
  return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

BOOL ChartWindow::SavePng(const ChartContent& content, const char* path) {
  return Picture(Build(content), content).save(QString::fromUtf8(path), "PNG") ? TRUE : FALSE;
}
