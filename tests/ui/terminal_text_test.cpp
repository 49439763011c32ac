// Text for a terminal: columns of Japanese and Latin text, and lines
// wrapped as Japanese and English text wrap.
#include "app/terminal_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TerminalText, WideCharactersTakeTwoColumnsAndHalfWidthKanaOne) {
  const struct {
    const char* text;
    int width;
  } cases[] = {{"", 0},        {"abc", 3}, {"日本語", 6}, {"ｷｬﾝｾﾙ", 5},           {"％", 2},
               {"A社 B-1", 7}, {"é", 1},   {"（）", 4},   {"\xF0\xA0\x80\x8B", 2}};
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
  EXPECT_EQ(PadToWidth("日本", 6), "日本  ");
  EXPECT_EQ(PadToWidth("日本語です", 6), "日本語です");
}

// What wrapping must keep whatever the text: the width, the words, and
// the marks that may not begin or end a line.
void ExpectWellWrapped(const std::string& text, int width) {
  const std::vector<std::string> lines = WrapText(text, width);
  std::string joined;
  for (const std::string& line : lines) {
    SCOPED_TRACE(line);
    EXPECT_LE(DisplayWidth(line), width);
    EXPECT_NE(line.front(), ' ');
    EXPECT_NE(line.back(), ' ');
    for (const char* start : {"、", "。", "）", "」"}) EXPECT_NE(line.rfind(start, 0), 0u);
    for (const char* end : {"（", "「"}) {
      EXPECT_FALSE(line.size() >= 3 && line.compare(line.size() - 3, 3, end) == 0);
    }
    joined += line;
  }
  std::string unspaced;
  for (char c : text) {
    if (c != ' ') unspaced += c;
  }
  std::string joinedUnspaced;
  for (char c : joined) {
    if (c != ' ') joinedUnspaced += c;
  }
  EXPECT_EQ(joinedUnspaced, unspaced) << "nothing lost or added";
}

TEST(TerminalText, LinesBreakAtSpacesAndBetweenJapaneseCharacters) {
  EXPECT_EQ(WrapText("list the ALSA capture and playback devices", 20),
            (std::vector<std::string>{"list the ALSA", "capture and playback", "devices"}));
  EXPECT_EQ(WrapText("録音に使う ALSA のデバイス", 12),
            (std::vector<std::string>{"録音に使う", "ALSA のデバ", "イス"}));
  // A word wider than the line stands alone.
  EXPECT_EQ(WrapText("a plughw:CARD=Headset b", 8),
            (std::vector<std::string>{"a", "plughw:CARD=Headset", "b"}));
  // "A社" is one word: no break between a Latin letter and a kanji.
  EXPECT_EQ(WrapText("A社製", 2), (std::vector<std::string>{"A社", "製"}));
  for (int width : {6, 7, 11, 20, 56}) {
    ExpectWellWrapped("ウィンドウを開かずに測定して、レポートを書き出し、結果を表示する", width);
    ExpectWellWrapped("レポートを書き出すフォルダ。既定はウィンドウと同じ (プログラムのフォルダ)",
                      width);
    // "（Ctrl+T）" is one word of 10 columns.
    if (width >= 10) ExpectWellWrapped("「タイミングの詳細」（Ctrl+T）で、途切れを見る。", width);
  }
}

TEST(TerminalText, ALineThatMustBreakPrefersTheEndOfAClause) {
  EXPECT_EQ(WrapText("ウィンドウを開かずに測定して、レポートを書き出し、結果を表示する", 56),
            (std::vector<std::string>{"ウィンドウを開かずに測定して、レポートを書き出し、",
                                      "結果を表示する"}));
  // Not when the clause would leave most of the line empty.
  EXPECT_EQ(WrapText("測定、ウィンドウを開かずにレポートを書き出す", 20),
            (std::vector<std::string>{"測定、ウィンドウを開", "かずにレポートを書き", "出す"}));
}

}  // namespace
