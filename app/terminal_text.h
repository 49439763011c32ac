// Text laid out for a terminal: how many columns a UTF-8 text takes (a
// wide East Asian character two, as terminals draw it), and lines wrapped
// to a width, broken at spaces or between Japanese characters but never
// before a closing mark (、。）」) or after an opening one (（「).
//
// THREAD SAFETY: pure functions.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// Columns on a terminal.
int DisplayWidth(std::string_view utf8);

// `text` in lines of at most `width` columns (a word longer than that
// stands alone on its line); no line begins or ends with a space.
std::vector<std::string> WrapText(std::string_view text, int width);

// `text` followed by spaces up to `width` columns (nothing added when it is
// as wide or wider).
std::string PadToWidth(std::string_view text, int width);
