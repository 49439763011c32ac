// Icons 128 (the main window's own icon: a loudspeaker) and 130 (the icon
// of the dialog class: a clock).
#include "platform/files/resources.h"
#include "res/resource.h"

namespace {

const char* const kMainFrameXpm[] = {
    "32 32 4 1",
    ". c None",
    "b c #0000FF",
    "k c #000000",
    "s c #C0C0C0",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
    "................k........bb.....",
    "................k.........bb....",
    "...............kk.........bbb...",
    "..............ksk......b...bb...",
    ".............kssk......bb...bb..",
    "............ksssk.......bb..bb..",
    "...........kssssk...bb..bb...bb.",
    "....kkkkkkksssssk...bb...bb..bb.",
    "....ksssskssssssk....bb..bb..bb.",
    "....ksssskssssssk....bb..bb...b.",
    "....ksssskssssssk.....b...b...b.",
    "....ksssskssssssk.....b...b...b.",
    "....ksssskssssssk....bb..bb...b.",
    "....ksssskssssssk....bb..bb..bb.",
    "....kkkkkkksssssk...bb...bb..bb.",
    "...........kssssk...bb..bb...bb.",
    "............ksssk.......bb..bb..",
    ".............kssk......bb...bb..",
    "..............ksk......b...bb...",
    "...............kk.........bbb...",
    "................k.........bb....",
    "................k........bb.....",
    "................................",
    "................................",
    "................................",
    "................................",
    "................................",
};

const char* const kClassIconXpm[] = {
    "32 32 4 1",
    ". c None",
    "k c #000000",
    "r c #FF0000",
    "w c #FFFFFF",
    "................................",
    "............kkkkkkkk............",
    ".........kkkkkkkkkkkkkk.........",
    "........kkkkwwwkkwwwkkkk........",
    "......kkkkwwwwwkkwwwwwkkkk......",
    ".....kkkwwwwwwwwwwwwwwwwkkk.....",
    "....kkkwwwwwwwwrrwwwwwwwwkkk....",
    "....kkwwwwwwwwwrrwwwwwwwwwkk....",
    "...kkwwwwwwwwwwrrwwwwwwwwwwkk...",
    "..kkkwwwwwwwwwwrrwwwwwwwwwwkkk..",
    "..kkwwwwwwwwwwwrrwwwwwwwwwwwkk..",
    "..kkwwwwwwwwwwwrrwwwwwwwwwwwkk..",
    ".kkwwwwwwwwwwwwrrwwwwwwwwwwwwkk.",
    ".kkwwwwwwwwwwwwrrwwwwwwwwwwwwkk.",
    ".kkwwwwwwwwwwwwrrwwwwwwwwwwwwkk.",
    ".kkkkwwwwwwwwwwrrrrrrrrrwwwkkkk.",
    ".kkkkwwwwwwwwwwrrrrrrrrrwwwkkkk.",
    ".kkwwwwwwwwwwwwwwwwwwwwwwwwwwkk.",
    ".kkwwwwwwwwwwwwwwwwwwwwwwwwwwkk.",
    ".kkwwwwwwwwwwwwwwwwwwwwwwwwwwkk.",
    "..kkwwwwwwwwwwwwwwwwwwwwwwwwkk..",
    "..kkwwwwwwwwwwwwwwwwwwwwwwwwkk..",
    "..kkkwwwwwwwwwwwwwwwwwwwwwwkkk..",
    "...kkwwwwwwwwwwwwwwwwwwwwwwkk...",
    "....kkwwwwwwwwwwwwwwwwwwwwkk....",
    "....kkkwwwwwwwwwwwwwwwwwwkkk....",
    ".....kkkwwwwwwwwwwwwwwwwkkk.....",
    "......kkkkwwwwwkkwwwwwkkkk......",
    "........kkkkwwwkkwwwkkkk........",
    ".........kkkkkkkkkkkkkk.........",
    "............kkkkkkkk............",
    "................................",
};

constexpr IconResource kIcons[] = {
    {IDR_MAINFRAME, kMainFrameXpm},
    {IDI_CLASSICON, kClassIconXpm},
};

}  // namespace

const IconResource* FindIconResource(UINT id) {
  for (const IconResource& icon : kIcons) {
    if (icon.id == id) return &icon;
  }
  return nullptr;
}
