/*
 * Checks the conversion of UTF-8 text to code page 932 byte for byte, with the expected bytes
 * written as escapes. A table covers short inputs, among them malformed ones, and a long text is
 * built in step with its expected result. The last test follows the optional second argument,
 * which collects the characters that were replaced.
 */
#include "platform/files/codepage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct Case {
  const char* name;
  std::string utf8;
  std::string cp932;
};

TEST(Utf8ToCp932, ConvertsWhatTheCodePageHoldsAndMarksTheRest) {
  const Case cases[] = {
      {"ascii and line ends", "REC  = 20.000000 ms\r\n", "REC  = 20.000000 ms\r\n"},
      {"full-width tilde, percent, colon", "～％：", "\x81\x60\x81\x93\x81\x46"},
      {"kanji and kana", "録音測定データ",
       "\x98\x5e\x89\xb9\x91\xaa\x92\xe8\x83\x66\x81\x5b\x83\x5e"},
      {"half-width katakana", "ｷｬﾝｾﾙ", "\xb7\xac\xdd\xbe\xd9"},
      {"character outside the code page", "a\xf0\x9f\x8e\xb5z", "a?z"},  // U+1F3B5
      {"several in a row", "\xc3\xa9\xc3\xa9", "??"},                    // é é
      {"stray continuation byte", "a\x80z", "a?z"},
      {"sequence cut off at the end", "ab\xe3\x81", "ab?"},
      {"cut sequence before the next character",
       "\xe3\x81"
       "x",
       "?x"},
      {"empty", "", ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Utf8ToCp932(c.utf8), c.cp932) << c.name;
  }
}

TEST(Utf8ToCp932, ConvertsTextLongerThanOneBufferWhole) {
  std::string utf8;
  std::string expected;
  for (int i = 0; i < 5000; ++i) {
    utf8 += "測";
    expected += "\x91\xaa";
    // Every 1000th character is followed by one the code page lacks, so 15020 bytes go in and
    // 10005 must come out.
    if (i % 1000 == 999) {
      utf8 += "\xf0\x9f\x8e\xb5";
      expected += '?';
    }
  }
  EXPECT_EQ(Utf8ToCp932(utf8), expected);
}

// What became '?' is told, once each, so that the user can be told.
TEST(Utf8ToCp932, TellsWhatItWroteAsQuestionMarks) {
  std::string replaced;
  EXPECT_EQ(Utf8ToCp932("ノート\xF0\x9F\x8E\xB5 x \xF0\x9F\x8E\xB5\xFF?", &replaced),
            "\x83\x6D\x81\x5B\x83\x67? x ??"
            "?");
  // The note occurs twice but is listed once, the byte FF is listed as U+FFFD, and the question
  // mark already in the input is not listed.
  EXPECT_EQ(replaced, "\xF0\x9F\x8E\xB5\xEF\xBF\xBD");  // the note, then a byte that is no UTF-8
  replaced.clear();
  Utf8ToCp932("ＯＫ 20 ms", &replaced);
  EXPECT_TRUE(replaced.empty());
}

}  // namespace
