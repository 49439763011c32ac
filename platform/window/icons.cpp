/*
 * Turns icon resources into shared handles and renders their SVG at the pixel size needed.
 * LoadIconResource makes one handle per resource id. IconPixmap, which IconOfAllSizes and
 * PaintIcon both go through, gets its image from a cache inside the handle, filled on the first
 * request for each device size. SetClassLong replaces the class icon and has the top-level windows
 * apply their icons again.
 */
#include "platform/window/icons.h"

#include <QImage>
#include <QPixmap>
#include <QSvgRenderer>
#include <QTransform>
#include <cmath>
#include <map>
#include <memory>

#include "platform/files/resources.h"
#include "platform/window/icon_qt.h"
#include "platform/window/window_link.h"

struct HICON__ {
  const IconResource* resource;
  // Drawn on first use, once a GUI application exists, by size in device
  // pixels.
  std::map<int, QImage> pictures;
};

namespace {

// Owns the icons; the handles given out are plain pointers into it, so an entry must not be erased
// while a handle is in use.
std::map<UINT, std::unique_ptr<HICON__>>& Loaded() {
  static std::map<UINT, std::unique_ptr<HICON__>> icons;
  return icons;
}

HICON g_classIcon = nullptr;

}  // namespace

HICON LoadIconResource(UINT id) {
  auto& loaded = Loaded();
  auto it = loaded.find(id);
  if (it != loaded.end()) return it->second.get();
  const IconResource* resource = FindIconResource(id);
  if (!resource) return nullptr;
  auto icon = std::make_unique<HICON__>();
  icon->resource = resource;
  HICON handle = icon.get();
  loaded.emplace(id, std::move(icon));
  return handle;
}

UINT IconResourceId(HICON icon) { return icon ? icon->resource->id : 0; }

int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXICON:
    case SM_CYICON:
      return 32;
    default:
      return 0;
  }
}

ULONG_PTR SetClassLong(HWND window, int index, LONG_PTR value) {
  // 0 is also the result when the class had no icon before, so it does not by itself mean failure.
  if (index != GCL_HICON || !platform_internal::WindowLink::FromHandle(window)) return 0;
  HICON previous = g_classIcon;
  g_classIcon = reinterpret_cast<HICON>(value);
  // Every dialog shares the class: those without an icon of their own show
  // the new one.
  for (auto* link : platform_internal::TopLevelLinks()) link->ApplyIcons();
  return reinterpret_cast<ULONG_PTR>(previous);
}

namespace platform_internal {

namespace {

// The reference stays valid while other sizes are added, because a std::map does not move its
// elements.
const QImage& Picture(HICON icon, int devicePixels) {
  auto it = icon->pictures.find(devicePixels);
  if (it != icon->pictures.end()) return it->second;
  QImage image(devicePixels, devicePixels, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QSvgRenderer svg(QByteArray(icon->resource->svg));
  QPainter painter(&image);
  svg.render(&painter, QRectF(0, 0, devicePixels, devicePixels));
  // The painter must let go of the image before it is moved into the cache.
  painter.end();
  return icon->pictures.emplace(devicePixels, std::move(image)).first->second;
}

}  // namespace

QPixmap IconPixmap(HICON icon, int size, qreal scale) {
  if (!icon || size <= 0) return QPixmap();
  // Written as a negation so that NaN falls back to 1.0 too.
  if (!(scale > 0)) scale = 1.0;
  const int devicePixels = static_cast<int>(std::lround(size * scale));
  QPixmap pixmap = QPixmap::fromImage(Picture(icon, devicePixels));
  // The ratio comes from the rounded size, which keeps the logical size exact: 32 at 1.33 gives 43
  // device pixels and a ratio of 43 / 32.
  pixmap.setDevicePixelRatio(static_cast<qreal>(devicePixels) / size);
  return pixmap;
}

QIcon IconOfAllSizes(HICON icon) {
  QIcon all;
  if (!icon) return all;
  for (int size : {16, 20, 22, 24, 32, 40, 48, 64, 96, 128, 256})
    all.addPixmap(IconPixmap(icon, size));
  return all;
}

void PaintIcon(QPainter& painter, QPoint at, HICON icon) {
  if (!icon) return;
  // The painter's scale to device pixels: the screen's, or the target
  // image's when a window is rendered into one.
  const QTransform t = painter.deviceTransform();
  // The length of the transformed x unit vector, so a rotated painter still yields its true scale.
  const qreal scale = std::hypot(t.m11(), t.m12());
  painter.drawPixmap(at, IconPixmap(icon, 32, scale));
}

HICON ClassIcon() { return g_classIcon; }

}  // namespace platform_internal
