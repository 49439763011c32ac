// One thing found about the machine: what was found, the files and figures
// it was found in, and what the user can change. Every text is Japanese,
// for the user; the evidence is the system's own words.
#pragma once

#include <string>
#include <vector>

enum class FindingLevel {
  kGood,     // as it should be for sound in real time
  kNote,     // worth knowing; spoils timing on some machines
  kHarm,     // spoils the timing of sound; to change
  kUnknown,  // could not be told (the evidence says why)
};

// What a finding may explain of a measurement's figures.
enum class FindingBears {
  kNothing,
  kStampLag,      // late wake-ups of the stamping threads: jitter, long intervals
  kDeviceTiming,  // the device's or server's own periods: bursts, a period off 20 ms
};

struct SystemFinding {
  std::string check;  // the check's name: "realtime", "cpu_governor", ...
  FindingLevel level = FindingLevel::kUnknown;
  std::string title;                  // a few words: "リアルタイム優先度"
  std::string text;                   // what was found, one or two sentences
  std::vector<std::string> evidence;  // "path: content", or a figure and where it came from
  std::string advice;                 // what to change; empty when nothing is to change
  FindingBears bears = FindingBears::kNothing;
};

// "good", "note", "harm", "unknown": the level's name in the record.
const char* FindingLevelName(FindingLevel level);
// "問題なし", "注意", "悪影響", "不明": the level's word for the user.
const char* FindingLevelWord(FindingLevel level);
