/*
 * Checks how two clock errors and a jitter become the rating a user reads. ClassifyError puts each
 * error in one of three bands, QualityLevel turns the recording and playback bands into a number,
 * and VerdictText uses the same bands plus the jitter to choose its Japanese sentences.
 * MachineDetailsBlock is tested apart from these, for the labelled lines that name the computer
 * and its sound devices. The expected texts are exact, so a change of wording, spacing or CR LF in
 * the rating code has to be made here too.
 */
#include "analysis/quality_rating.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/files/codepage.h"

namespace {

// With no CR LF in the text, find gives npos and substr returns the whole text.
std::string FirstLine(const CString& text) { return text.str().substr(0, text.str().find("\r\n")); }

// The text after the last line end but one: the jitter sentence, or the
// run-on line it ends.
std::string LastLine(const CString& text) {
  const std::string& s = text.str();
  const size_t end = s.rfind("\r\n");
  // The search starts one byte before the final CR LF, or it would find that one again. In
  // "a\r\nbc\r\n" end is 5 and start is 1, so the result is the 2 bytes from 3, "bc".
  const size_t start = s.rfind("\r\n", end - 1);
  return s.substr(start == std::string::npos ? 0 : start + 2, end - start - 2);
}

TEST(ErrorBand, BoundsComparedInDoublePrecision) {
  struct Case {
    float error;
    ErrorBand band;
  };
  // The sign plays no part, and each bound belongs to the band outside it: 0.195 is inside, 0.2
  // and 0.995 are middle, 1.0 is outer.
  const Case cases[] = {
      {0.0f, ErrorBand::kInside},    {0.195f, ErrorBand::kInside}, {-0.195f, ErrorBand::kInside},
      {0.2f, ErrorBand::kMiddle},    {-0.2f, ErrorBand::kMiddle},  {0.995f, ErrorBand::kMiddle},
      {-0.995f, ErrorBand::kMiddle}, {1.0f, ErrorBand::kOuter},    {-1.0f, ErrorBand::kOuter},
      {1.5f, ErrorBand::kOuter},     {-20.0f, ErrorBand::kOuter},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyError(c.error), c.band) << c.error;
  }
  // The float nearest 0.2 lies just above the double 0.2, so it is not
  // inside; the largest float below 0.2 is.
  EXPECT_EQ(ClassifyError(std::nextafter(0.2f, 0.0f)), ErrorBand::kInside);
}

// The level the verdict's first line names, from the two bands.
TEST(QualityLevel, TwoLessForEachStepOutwardsOfEitherError) {
  struct Case {
    float rec, play;
    int level;
  };
  // The level is 10 less 2 for each step of either error, where inside is 0 steps, middle 1 and
  // outer 2. Recording 1.0 with playback -0.5 makes 2 + 1 steps, so 10 - 6 = 4. Both errors outer
  // give 2, the lowest this rule reaches.
  const Case cases[] = {
      {0.0f, 0.0f, 10}, {0.0f, -0.2f, 8}, {0.5f, 0.1f, 8},     {-0.2f, -0.2f, 6},
      {0.1f, -1.5f, 6}, {-1.0f, 0.0f, 6}, {0.5f, 2.0f, 4},     {1.0f, -0.5f, 4},
      {1.0f, -1.0f, 2}, {-3.0f, 1.0f, 2}, {0.195f, 0.995f, 8}, {0.2f, 0.2f, 6},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(QualityLevel(c.rec, c.play), c.level) << c.rec << " " << c.play;
  }
}

TEST(Verdict, CellAndJitterSentencePickedByTheBands) {
  struct Case {
    float rec;
    float play;
    const char* level;
    // Counts the CR LFs: the level, the first sentence and the last line make 3, and the middle
    // adds 1 to 3 more.
    int lines;
    const char* firstSentence;
    const char* middle;  // the lines between the first sentence and the last line
    // The whole last line expected for a jitter above 10 and for one up to 10. Where playback
    // alone is outer, that line starts with the playback sentence, since no CR LF parts it from
    // the jitter sentence.
    const char* jitterHigh;
    const char* jitterLow;
  };
  const char* const kHowever = "ただ、録音周期のゆらぎは小さく、好ましいです。";
  const char* const kSaving = "ただ、録音周期のゆらぎが小さいのが、救いです。";
  // Shared by the three cells whose recording error is outer, whatever the playback band.
  const char* const kWorstMoreover =
      "さらに、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。";
  // Nine rows, one for each pair of recording and playback bands, with both signs of error among
  // them.
  const Case cases[] = {
      {0.0f, 0.1f, "レベル１０    (レベル１０～０の１１段階）", 4, "おめでとうございます。",
       "このパソコンのサウンドカードは理想的な品質です。\r\n",
       "ただ、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。",
       "さらに、録音周期のゆらぎも小さく、よい品質です。"},
      {-0.1f, 0.5f, "レベル８    (レベル１０～０の１１段階）", 5, "まあまあですね。",
       "でも、このパソコンのサウンドカードは再生でややクロックがずれているようです。\r\n"
       "自分側でたまに音トビする可能性があります。\r\n",
       "また、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。", kHowever},
      {0.1f, -1.5f, "レベル６    (レベル１０～０の１１段階）", 4, "品質がいまいちですね。",
       "このパソコンのサウンドカードはかなり再生のクロックがずれているようです。\r\n",
       "自分側で頻繁に音トビする可能性があります。"
       "また、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。",
       "自分側で頻繁に音トビする可能性があります。ただ、録音周期のゆらぎは小さく、好ましいです。"},
      {0.5f, 0.0f, "レベル８    (レベル１０～０の１１段階）", 5, "まあまあですね。",
       "でも、このパソコンのサウンドカードはマイク入力でややクロックがずれているようです。\r\n"
       "相手側でたまに音トビする可能性があります。\r\n",
       "それと、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。",
       kHowever},
      {-0.5f, 0.5f, "レベル６    (レベル１０～０の１１段階）", 5, "品質がいまいちですね。",
       "このパソコンのサウンドカードは再生・マイク入力ともにややクロックがずれているようです。\r\n"
       "相手側・自分側でたまに音トビする可能性があります。\r\n",
       "また、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。",
       kHowever},
      {0.5f, 2.0f, "レベル４    (レベル１０～０の１１段階）", 6,
       "品質が悪いです。VoIPにはあまり適していません。",
       "このパソコンのサウンドカードはかなり再生のクロックがずれているようです。\r\n"
       "また、マイク入力のクロックがややずれているようです。\r\n"
       "相手側・自分側で音トビする可能性があります。\r\n",
       "それと、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。",
       kSaving},
      {-1.0f, 0.0f, "レベル６    (レベル１０～０の１１段階）", 5, "品質がいまいちですね。",
       "このパソコンのサウンドカードはマイク入力のクロックがかなりずれています。\r\n"
       "相手側で頻繁に音トビする可能性があります。\r\n",
       kWorstMoreover, kHowever},
      {1.0f, -0.5f, "レベル４    (レベル１０～０の１１段階）", 6,
       "品質が悪いです。VoIPにはあまり適していません。",
       "このパソコンのサウンドカードはマイク入力のクロックがかなりずれているようです。\r\n"
       "また、再生のクロックがややずれているようです。\r\n"
       "相手側・自分側で音トビする可能性があります。\r\n",
       kWorstMoreover, kSaving},
      {-3.0f, 1.0f, "レベル２    (レベル１０～０の１１段階）", 5,
       "品質がかなり悪いです。VoIPには適していません。",
       "このパソコンのサウンドカードはかなり再生・マイク入力ともにかなりクロックがずれているようで"
       "す。\r\n"
       "相手側・自分側で頻繁に音トビする可能性があります。\r\n",
       kWorstMoreover, kSaving},
  };
  for (const Case& c : cases) {
    // 10.0 is the bound itself and still counts as small; only a jitter above it picks the other
    // sentence.
    for (const float jitter : {10.5f, 10.0f, 0.0f}) {
      const CString text = VerdictText(c.rec, c.play, jitter);
      SCOPED_TRACE(testing::Message()
                   << "rec " << c.rec << " play " << c.play << " jitter " << jitter);
      EXPECT_EQ(FirstLine(text), c.level);
      // A find result of 0 means the text starts with these two lines, not merely that it holds
      // them.
      EXPECT_EQ(text.str().find(std::string(c.level) + "\r\n" + c.firstSentence + "\r\n"), 0u);
      EXPECT_EQ(LastLine(text), jitter > 10.0f ? c.jitterHigh : c.jitterLow);
      // Rebuilds the text from its expected parts, so nothing extra can stand between them. The
      // last line may come from the text itself because the check before has already compared it.
      EXPECT_EQ(text, std::string(c.level) + "\r\n" + c.firstSentence + "\r\n" + c.middle +
                          LastLine(text) + "\r\n");
      // Every sentence ends its line; the run-on cell has one line fewer.
      size_t lineEnds = 0;
      // Steps 2 bytes past each CR LF found, so that none is counted twice.
      for (size_t p = 0; (p = text.str().find("\r\n", p)) != std::string::npos; p += 2) ++lineEnds;
      EXPECT_EQ(lineEnds, static_cast<size_t>(c.lines));
      EXPECT_EQ(text.str().substr(text.GetLength() - 2), "\r\n");
    }
  }
}

// Two verdicts written out in full, independent of the helpers and the table: the best cell at a
// jitter of just 10, and the run-on cell with a large jitter.
TEST(Verdict, WholeTextOfTwoCells) {
  EXPECT_EQ(VerdictText(0.0f, 0.0f, 10.0f),
            "レベル１０    (レベル１０～０の１１段階）\r\n"
            "おめでとうございます。\r\n"
            "このパソコンのサウンドカードは理想的な品質です。\r\n"
            "さらに、録音周期のゆらぎも小さく、よい品質です。\r\n");
  EXPECT_EQ(
      VerdictText(0.0f, 1.5f, 12.0f),
      "レベル６    (レベル１０～０の１１段階）\r\n"
      "品質がいまいちですね。\r\n"
      "このパソコンのサウンドカードはかなり再生のクロックがずれているようです。\r\n"
      "自分側で頻繁に音トビする可能性があります。"
      "また、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。"
      "\r\n");
}

TEST(MachineDetails, FiveLinesWithLabelsOfSeventeenBytes) {
  // The empty second value shows that a missing detail keeps its line, label and trailing space.
  const MachineDetails details{"メーカ", "", "ABC-123", "DEVICE NAME : in (1.0)",
                               "サウンドデバイスが見つからないため、測定できません"};
  const CString block = MachineDetailsBlock(details);
  EXPECT_EQ(block,
            "パソコンメーカ： メーカ\r\n"
            "機種名        ： \r\n"
            "モデル名      ： ABC-123\r\n"
            "録音デバイス  ： DEVICE NAME : in (1.0)\r\n"
            "再生デバイス  ： サウンドデバイスが見つからないため、測定できません\r\n");
  // In the report's code page the colons stand in one column.
  const char* const labels[] = {"パソコンメーカ： ", "機種名        ： ", "モデル名      ： ",
                                "録音デバイス  ： ", "再生デバイス  ： "};
  for (const char* label : labels) {
    EXPECT_NE(block.str().find(label), std::string::npos) << label;
    // A full-width character takes 2 bytes in code page 932 and a space 1. Seven characters make
    // 14, or three make 6 with 8 spaces after them; the colon and its space add 3, giving 17. The
    // UTF-8 lengths differ, so the label is converted before it is measured.
    EXPECT_EQ(Utf8ToCp932(label).size(), 17u) << label;
  }
}

}  // namespace
