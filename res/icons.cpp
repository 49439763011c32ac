// Icons 128 (the main window's own icon: the program's picture, a trace on
// a screen, the one its desktop entry shows) and 130 (the icon of the dialog
// class: a clock). Both are scalable pictures, res/orvenda.svg and
// res/class_icon.svg, which the build turns into the text of a generated
// source.
#include "platform/files/resources.h"
#include "res/resource.h"

extern const char kMainFrameSvg[];
extern const char kClassIconSvg[];

namespace {

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, kMainFrameSvg},
    {IDI_CLASSICON, kClassIconSvg},
};

}  // namespace

const IconResource* FindIconResource(UINT id) {
  for (const IconResource& icon : kIcons) {
    if (icon.id == id) return &icon;
  }
  return nullptr;
}
