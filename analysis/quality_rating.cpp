/*
 * Builds the verdict text on a sound card from two clock errors and the recording jitter.
 * ClassifyError turns each error into a band; the two bands index a table of sentences and also
 * give the level, from which the opening line is chosen. VerdictText joins that line, the cell's
 * sentences and one of the cell's two jitter sentences. MachineDetailsBlock stands apart and
 * formats the lines on the machine and its devices.
 */
#include "analysis/quality_rating.h"

namespace {

// The sentences. Cells that say the same thing share one text.
constexpr const char kLevel10[] = "レベル１０    (レベル１０～０の１１段階）\r\n";
// The sentences carry their own CR LF, because VerdictText joins them without a separator. A new
// one without a line end would run into the sentence after it.
constexpr const char kCongratulations[] = "おめでとうございます。\r\n";
constexpr const char kIdealQuality[] = "このパソコンのサウンドカードは理想的な品質です。\r\n";
// The jitter sentences differ mainly in the opening word that links them to what was said before,
// and some add a closing remark. A cell has to name the variant that reads on from its own last
// sentence.
constexpr const char kJitterHighHowever[] =
    "ただ、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。\r\n";
constexpr const char kJitterLowToo[] = "さらに、録音周期のゆらぎも小さく、よい品質です。\r\n";
constexpr const char kLevel8[] = "レベル８    (レベル１０～０の１１段階）\r\n";
constexpr const char kFairlyGood[] = "まあまあですね。\r\n";
constexpr const char kPlaybackSlightlyOff[] =
    "でも、このパソコンのサウンドカードは再生でややクロックがずれているようです。\r\n";
constexpr const char kOwnSideSometimes[] = "自分側でたまに音トビする可能性があります。\r\n";
constexpr const char kJitterHighAlso[] =
    "また、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。\r\n";
constexpr const char kJitterLowPreferable[] = "ただ、録音周期のゆらぎは小さく、好ましいです。\r\n";
constexpr const char kLevel6[] = "レベル６    (レベル１０～０の１１段階）\r\n";
constexpr const char kMediocre[] = "品質がいまいちですね。\r\n";
constexpr const char kPlaybackFarOff[] =
    "このパソコンのサウンドカードはかなり再生のクロックがずれているようです。\r\n";
constexpr const char kOwnSideOften[] =  // no line end: the jitter sentence goes on on this line
    "自分側で頻繁に音トビする可能性があります。";
constexpr const char kJitterHighAlsoWorst[] =
    "また、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。\r\n";
constexpr const char kMicSlightlyOff[] =
    "でも、このパソコンのサウンドカードはマイク入力でややクロックがずれているようです。\r\n";
constexpr const char kOtherSideSometimes[] = "相手側でたまに音トビする可能性があります。\r\n";
constexpr const char kJitterHighBesides[] =
    "それと、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。\r\n";
constexpr const char kBothSlightlyOff[] =
    "このパソコンのサウンドカードは再生・マイク入力ともにややクロックがずれているようです。\r\n";
constexpr const char kBothSidesSometimes[] =
    "相手側・自分側でたまに音トビする可能性があります。\r\n";
constexpr const char kLevel4[] = "レベル４    (レベル１０～０の１１段階）\r\n";
constexpr const char kPoor[] = "品質が悪いです。VoIPにはあまり適していません。\r\n";
constexpr const char kMicAlsoSlightlyOff[] =
    "また、マイク入力のクロックがややずれているようです。\r\n";
constexpr const char kBothSidesDropouts[] = "相手側・自分側で音トビする可能性があります。\r\n";
// The literal is split between \r and \n only for line length; adjacent literals are joined, so
// the text still ends in one CR LF.
constexpr const char kJitterHighBesidesWorst[] =
    "それと、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。\r"
    "\n";
constexpr const char kJitterLowSaving[] = "ただ、録音周期のゆらぎが小さいのが、救いです。\r\n";
constexpr const char kMicFarOffPlain[] =
    "このパソコンのサウンドカードはマイク入力のクロックがかなりずれています。\r\n";
constexpr const char kOtherSideOften[] = "相手側で頻繁に音トビする可能性があります。\r\n";
constexpr const char kJitterHighMoreoverWorst[] =
    "さらに、録音周期のゆらぎが大きいので、相手側で遅延や音トビする可能性があります。最悪です。\r"
    "\n";
constexpr const char kMicFarOff[] =
    "このパソコンのサウンドカードはマイク入力のクロックがかなりずれているようです。\r\n";
constexpr const char kPlaybackAlsoSlightlyOff[] =
    "また、再生のクロックがややずれているようです。\r\n";
constexpr const char kLevel2[] = "レベル２    (レベル１０～０の１１段階）\r\n";
constexpr const char kVeryPoor[] = "品質がかなり悪いです。VoIPには適していません。\r\n";
constexpr const char kBothFarOff[] =
    "このパソコンのサウンドカードはかなり再生・マイク入力ともにかなりクロックがずれているようです。"
    "\r\n";
constexpr const char kBothSidesOften[] = "相手側・自分側で頻繁に音トビする可能性があります。\r\n";

// One combination of recording band and playback band. The level line is not held here: it comes
// from QualityLevel, so moving a cell's sentences does not change the level shown.
struct Cell {
  // Four places fit the longest cells; a cell that lists two or three sentences has the rest set
  // to null by aggregate initialisation, and VerdictText skips those.
  const char* texts[4];  // the sentences after the level line; unused places are null
  const char* jitterHigh;
  const char* jitterLow;
};

// Indexed [recording band][playback band].
constexpr Cell kCells[3][3] = {
    {
        // recording inside, playback inside
        {{kCongratulations, kIdealQuality}, kJitterHighHowever, kJitterLowToo},
        // recording inside, playback middle
        {{kFairlyGood, kPlaybackSlightlyOff, kOwnSideSometimes},
         kJitterHighAlso,
         kJitterLowPreferable},
        // recording inside, playback outer
        {{kMediocre, kPlaybackFarOff, kOwnSideOften}, kJitterHighAlsoWorst, kJitterLowPreferable},
    },
    {
        // recording middle, playback inside
        {{kFairlyGood, kMicSlightlyOff, kOtherSideSometimes},
         kJitterHighBesides,
         kJitterLowPreferable},
        // recording middle, playback middle
        {{kMediocre, kBothSlightlyOff, kBothSidesSometimes},
         kJitterHighAlsoWorst,
         kJitterLowPreferable},
        // recording middle, playback outer
        {{kPoor, kPlaybackFarOff, kMicAlsoSlightlyOff, kBothSidesDropouts},
         kJitterHighBesidesWorst,
         kJitterLowSaving},
    },
    {
        // recording outer, playback inside
        {{kMediocre, kMicFarOffPlain, kOtherSideOften},
         kJitterHighMoreoverWorst,
         kJitterLowPreferable},
        // recording outer, playback middle
        {{kPoor, kMicFarOff, kPlaybackAlsoSlightlyOff, kBothSidesDropouts},
         kJitterHighMoreoverWorst,
         kJitterLowSaving},
        // recording outer, playback outer
        {{kVeryPoor, kBothFarOff, kBothSidesOften}, kJitterHighMoreoverWorst, kJitterLowSaving},
    },
};

// The level line of each level the rating gives.
const char* LevelLine(int level) {
  switch (level) {
    case 10:
      return kLevel10;
    case 8:
      return kLevel8;
    case 6:
      return kLevel6;
    case 4:
      return kLevel4;
    // QualityLevel gives only 10, 8, 6, 4 or 2, so this branch stands for 2. A further level would
    // need its own case, or it would be shown as level 2.
    default:
      return kLevel2;
  }
}

// These are doubles on purpose: a float 0.2 widens to about 0.200000003, which is not below 0.2,
// and so falls into the middle band.
constexpr double kInsideBound = 0.2;
constexpr double kOuterBound = 1.0;
constexpr double kJitterBoundMs = 10.0;

}  // namespace

// The inside test excludes its bounds and the outer test includes them, so every value gets
// exactly one band: 0.19 is inside, -0.5 middle, 1.0 outer. A NaN fails all four comparisons and
// comes out as kMiddle.
ErrorBand ClassifyError(float error) {
  const double x = error;
  if (x > -kInsideBound && x < kInsideBound) return ErrorBand::kInside;
  if (x <= -kOuterBound || x >= kOuterBound) return ErrorBand::kOuter;
  return ErrorBand::kMiddle;
}

// The sum relies on the enumerators of ErrorBand counting 0, 1, 2 from the inside outwards. Errors
// of 0.1 and -1.5 give 10 - 2 * (0 + 2) = 6.
int QualityLevel(float recError, float playError) {
  // Two less for each step outwards of either error: inside 0, middle 1,
  // outer 2 steps.
  return 10 - 2 * (static_cast<int>(ClassifyError(recError)) +
                   static_cast<int>(ClassifyError(playError)));
}

// For errors of 0.1 and -0.5 and a jitter of 12 ms, the cell is row 0, column 1: the level 8 line,
// its three sentences, then kJitterHighAlso.
CString VerdictText(float recError, float playError, float recJitter) {
  // The recording band is the row and the playback band the column; swapping them would blame the
  // wrong side. The index stays within the table because ClassifyError returns only the three
  // bands, and their order must match that of the rows and columns.
  const Cell& cell =
      kCells[static_cast<int>(ClassifyError(recError))][static_cast<int>(ClassifyError(playError))];
  CString text = LevelLine(QualityLevel(recError, playError));
  for (const char* sentence : cell.texts) {
    if (sentence) text += sentence;
  }
  // Exactly 10 ms still counts as low jitter, and so does a NaN, since the comparison is then
  // false.
  text += static_cast<double>(recJitter) > kJitterBoundMs ? cell.jitterHigh : cell.jitterLow;
  return text;
}

CString MachineDetailsBlock(const MachineDetails& details) {
  CString block;
  // The padding is counted in Shift_JIS, where a full-width character takes two bytes: 機種名 is 6
  // bytes, with 8 spaces, the colon's 2 and a last space, 17 in all. An empty detail still gets
  // its line, with the label alone.
  block += CString("パソコンメーカ： ") + details.maker + "\r\n";
  block += CString("機種名        ： ") + details.model + "\r\n";
  block += CString("モデル名      ： ") + details.modelNumber + "\r\n";
  block += CString("録音デバイス  ： ") + details.recDevice + "\r\n";
  block += CString("再生デバイス  ： ") + details.playDevice + "\r\n";
  return block;
}
