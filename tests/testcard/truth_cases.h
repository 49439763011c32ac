// The card settings the real-time tests use, each a PCM of the private ALSA
// configuration (tests/testcard/private_alsa.h).
#pragma once

#include <string>
#include <vector>

#include "tests/testcard/private_alsa.h"

namespace testcard {

// The truths the engines are held to: 0, +-500 and +-2000 ppm, 2 ms and 8 ms
// of jitter and both pointer kinds, without a full cross product.
inline const std::vector<CardSetting>& TruthCases() {
  static const std::vector<CardSetting> cases = {
      // No rate error, with jitter: a card without either keeps its
      // completions at one place in the millisecond for the whole run, and
      // a single hiccup of the machine then moves stamps across a tick.
      {"zero_period_jitter2ms", 0, 2000, false, 1},
      {"plus500ppm_frame_jitter2ms", 500, 2000, true, 2},
      {"minus500ppm_period_jitter8ms", -500, 8000, false, 3},
      {"plus2000ppm_period_jitter2ms", 2000, 2000, false, 4},
      {"minus2000ppm_frame_jitter8ms", -2000, 8000, true, 5},
  };
  return cases;
}

// The card under the tests of the card itself.
inline CardSetting CardUnderTest(bool framePointer) {
  return {framePointer ? "card_frame" : "card_period", 2000, 2000, framePointer, 7};
}

// The card of the plain stamper beside a truth check
// (tests/testcard/bare_stamper.h).
inline CardSetting CardBeside() { return {"beside", 0, 0, false, 9}; }

inline std::vector<CardSetting> AllCards() {
  std::vector<CardSetting> all = TruthCases();
  all.push_back(CardUnderTest(false));
  all.push_back(CardUnderTest(true));
  all.push_back(CardBeside());
  return all;
}

// The one configuration of the test program, made by its main.
PrivateAlsa& Alsa();

}  // namespace testcard
