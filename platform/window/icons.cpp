#include "platform/window/icons.h"

#include <QPixmap>
#include <map>
#include <memory>

#include "platform/files/resources.h"
#include "platform/window/icon_qt.h"
#include "platform/window/window_link.h"

struct HICON__ {
  const IconResource* resource;
  QPixmap pixmap;  // made on first use, once a GUI application exists
};

namespace {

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
  if (index != GCL_HICON || !platform_internal::WindowLink::FromHandle(window)) return 0;
  HICON previous = g_classIcon;
  g_classIcon = reinterpret_cast<HICON>(value);
  // Every dialog shares the class: those without an icon of their own show
  // the new one.
  for (auto* link : platform_internal::TopLevelLinks()) link->ApplyIcons();
  return reinterpret_cast<ULONG_PTR>(previous);
}

namespace platform_internal {

QPixmap IconPixmap(HICON icon) {
  if (!icon) return QPixmap();
  if (icon->pixmap.isNull()) icon->pixmap = QPixmap(icon->resource->xpm);
  return icon->pixmap;
}

HICON ClassIcon() { return g_classIcon; }

}  // namespace platform_internal
