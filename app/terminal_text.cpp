/*
 * Measures, wraps and pads UTF-8 text by terminal columns instead of bytes. Decode splits the text
 * into characters that keep their original bytes, and both the width count and the wrapping work
 * on those. WrapText makes two passes: it first cuts the text into pieces that stay whole, then
 * fills lines with them, putting a space back only between pieces that had one. No state outlives
 * a call.
 */
#include "app/terminal_text.h"

#include <algorithm>
#include <cstdint>

namespace {

struct Char {
  char32_t code;
  std::string_view bytes;
};

// The characters of a UTF-8 text; a byte that begins no character stands
// for itself.
std::vector<Char> Decode(std::string_view s) {
  std::vector<Char> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto lead = static_cast<unsigned char>(s[i]);
    const std::size_t length = lead < 0x80         ? 1
                               : lead >> 5 == 0x6  ? 2
                               : lead >> 4 == 0xE  ? 3
                               : lead >> 3 == 0x1E ? 4
                                                   : 1;
    // A sequence cut short by the end of the text takes just the bytes left, so nothing is read
    // past the end.
    const std::size_t n = std::min(length, s.size() - i);
    // The mask drops the lead byte's length bits: for n = 3, 0x7F >> 3 = 0x0F keeps its low four
    // bits.
    char32_t code = n == 1 ? lead : lead & (0x7F >> n);
    for (std::size_t k = 1; k < n; ++k)
      code = code << 6 | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    out.push_back({code, s.substr(i, n)});
    i += n;
  }
  return out;
}

// Also decides where WrapText may break without a space, so a changed range moves line breaks as
// well as widths.
bool Wide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0x303E) ||
         (c >= 0x3041 && c <= 0x33FF) || (c >= 0x3400 && c <= 0x4DBF) ||
         (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0xA000 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x20000 && c <= 0x3FFFD);
}

// Marks a line may not begin with, and marks it may not end with.
bool NoLineStart(char32_t c) {
  static constexpr std::u32string_view kMarks =
      U"、。，．）」』】〕・ー々ぁぃぅぇぉっゃゅょァィゥェォッャュョ！？：；％";
  return kMarks.find(c) != std::u32string_view::npos;
}
bool NoLineEnd(char32_t c) {
  static constexpr std::u32string_view kMarks = U"（「『【〔";
  return kMarks.find(c) != std::u32string_view::npos;
}

// A piece of text that is never broken, and whether a space stood before it.
struct Piece {
  std::string text;
  bool afterSpace = false;
};

}  // namespace

int DisplayWidth(std::string_view utf8) {
  int width = 0;
  for (const Char& c : Decode(utf8)) width += Wide(c.code) ? 2 : 1;
  return width;
}

std::vector<std::string> WrapText(std::string_view text, int width) {
  std::vector<Piece> pieces;
  Piece piece;
  char32_t last = 0;
  bool space = false;
  auto finish = [&] {
    if (!piece.text.empty()) pieces.push_back(piece);
    piece = Piece{};
  };
  for (const Char& c : Decode(text)) {
    if (c.code == U' ') {
      finish();
      space = true;
      last = 0;
      continue;
    }
    // Between two Japanese characters a line may break, as the marks allow.
    if (!piece.text.empty() && Wide(last) && Wide(c.code) && !NoLineStart(c.code) &&
        !NoLineEnd(last)) {
      finish();
    }
    if (piece.text.empty()) {
      // A run of spaces leaves one flag, used up by the next piece, so it shrinks to a single
      // space.
      piece.afterSpace = space;
      space = false;
    }
    piece.text += c.bytes;
    last = c.code;
  }
  finish();

  // Greedy, but a line that must break breaks after its last 、 or 。
  // when that leaves the line at least half full.
  std::vector<std::string> lines;
  // Points into `pieces`, which must not grow or move from here on.
  std::vector<const Piece*> line;
  int used = 0;
  auto joined = [](const std::vector<const Piece*>& ps) {
    std::string out;
    for (std::size_t i = 0; i < ps.size(); ++i) {
      if (i && ps[i]->afterSpace) out += ' ';
      out += ps[i]->text;
    }
    return out;
  };
  for (const Piece& p : pieces) {
    const int gap = p.afterSpace && !line.empty() ? 1 : 0;
    if (!line.empty() && used + gap + DisplayWidth(p.text) > width) {
      std::size_t cut = line.size();
      // i is how many pieces would stay on the line; at width 40 they must fill 20 columns.
      // Without such a mark the whole line goes out.
      for (std::size_t i = line.size(); i-- > 1;) {
        const std::string& t = line[i - 1]->text;
        const bool mark = t.size() >= 3 && (t.compare(t.size() - 3, 3, "、") == 0 ||
                                            t.compare(t.size() - 3, 3, "。") == 0);
        if (mark && DisplayWidth(joined({line.begin(), line.begin() + i})) * 2 >= width) {
          cut = i;
          break;
        }
      }
      lines.push_back(joined({line.begin(), line.begin() + cut}));
      line.erase(line.begin(), line.begin() + cut);
      used = DisplayWidth(joined(line));
    }
    // `gap` may be out of date: a break can have emptied the line, and its first piece takes no
    // space.
    used += (p.afterSpace && !line.empty() ? 1 : 0) + DisplayWidth(p.text);
    line.push_back(&p);
  }
  if (!line.empty()) lines.push_back(joined(line));
  return lines;
}

std::string PadToWidth(std::string_view text, int width) {
  std::string out(text);
  // Clamped before the cast, as a negative difference would become a huge count; 録音 padded to 10
  // gets 10 - 4 = 6 spaces.
  out.append(static_cast<std::size_t>(std::max(0, width - DisplayWidth(text))), ' ');
  return out;
}
