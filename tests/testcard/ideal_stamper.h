// The ideal stamper: what a program that stamps each buffer with a perfect
// 1 ms clock at the very moment the test card completes it would report,
// worked out from the card's log of its true completions.
//
// A buffer of 20 ms (160 frames at 8000 Hz) covers whole periods of the
// card: a recording buffer is complete at the completion of the period that
// fills it, a playback buffer when the card's pointer passes its last
// frame, which on both pointer kinds is the completion of the period that
// holds that frame. The stamp is that moment on the monotonic clock in
// whole milliseconds, floored (what timeGetTime reads), and the figures are
// the program's own (analysis/timing_statistics.h, analysis/quality_rating.h).
#pragma once

#include <cstdint>
#include <istream>
#include <set>
#include <string>
#include <vector>

#include "analysis/timing_statistics.h"
#include "tests/testcard/machine_lateness.h"

namespace testcard {

// One run of one device of the card: from a start to its stop.
struct CardRun {
  bool capture = true;
  std::int64_t startNs = 0;
  unsigned rate = 0;
  unsigned periodFrames = 0;
  std::vector<std::int64_t> completionsNs;  // [k - 1]: period k
  bool xrun = false;                        // the run ended in an overrun or underrun
};

// Every run in the log, in the order of their starts.
std::vector<CardRun> ParseLog(std::istream& log);
std::vector<CardRun> ParseLogFile(const std::string& path);

// The longest run of that direction (the measurement, not a short tone
// played on the same device); null when there is none.
const CardRun* LongestRun(const std::vector<CardRun>& runs, bool capture);

// The true completions of the first `count` buffers of `bufferFrames`
// frames (ns of the monotonic clock); fewer when the run completed fewer.
std::vector<std::int64_t> BufferCompletionsNs(const CardRun& run, int count,
                                              unsigned bufferFrames = 160);

// The stamps of those buffers. With `lagNs`, those of a stamper that
// stamps each buffer that long after its completion; with `machine`, that
// long after the machine let a thread wake for the completion.
std::vector<std::uint32_t> IdealStamps(const CardRun& run, int count, unsigned bufferFrames = 160,
                                       std::int64_t lagNs = 0,
                                       const MachineLateness* machine = nullptr);
// The stamps of those buffers, buffer i stamped lagsNs[(first + 2 i) mod
// n] plus `extraNs` after its completion (lagsNs not empty).
std::vector<std::uint32_t> StampsLaggingAs(const CardRun& run, int count,
                                           const std::vector<std::int64_t>& lagsNs,
                                           std::size_t first, std::int64_t extraNs);

struct Figures {
  IntervalStatistics statistics;
  float jitter = 0;  // ms; the program reports it for recording only
};

// The program's figures of those stamps (at least two).
Figures FiguresOf(const std::vector<std::uint32_t>& stamps);

// The least and the greatest value of a figure.
struct Band {
  float low = 0, high = 0;
  bool Holds(float value, double tolerance) const {
    return value >= low - tolerance && value <= high + tolerance;
  }
};

// What a stamper of perfect 1 ms clock reports when it stamps every buffer
// a constant lag after its completion, for every lag from 0 to `maxLagNs`
// (in steps of 10 us): no real stamper wakes before its machine can wake a
// thread, and on a card of no rate error the recording jitter depends on
// where in the millisecond the completions fall, so a lag of 0.1 ms can
// move it by as much (a 2 ms jitter, completions just past a tick). With
// `machine`, also what such a stamper reports on that machine, each stamp
// that lag after the machine let it wake: a busy machine widens the bands
// by what it added to the run. With `besideLagsNs` (the lags of a plain
// stamper that ran beside the run on a card of its own, period by period:
// tests/testcard/bare_stamper.h), also what a stamper reports that lags
// each buffer as the plain one lagged its periods then (its lags from
// sixteen points of its run on, two periods a buffer), and up to `maxLagNs`
// less the machine's median after that (lags of 1 ms or more left out: the
// watch places those stalls at their moments): a busy machine's cost of waking
// into cold caches moves every stamp, not only those a late wake-up
// covers.
struct Bands {
  Band recError, recJitter, playError;
};
Bands IdealBands(const CardRun& rec, int recCount, const CardRun& play, int playCount,
                 std::int64_t maxLagNs, const MachineLateness* machine = nullptr,
                 const std::vector<std::int64_t>* besideLagsNs = nullptr);

// "recording error a to b, jitter c to d, playback error e to f".
std::string BandsText(const Bands& bands);

// A stamp that no stamper on the machine could have given: earlier than
// its buffer's completion, or later than the completion, the machine's
// delay then and the lag allowed, by more than a millisecond beyond that
// (the tick a stretch unseen between two of the watch's wake-ups may add).
struct StrayStamp {
  int buffer = 0;
  std::uint32_t stamp = 0, earliest = 0, latest = 0;
};
// The stray stamps among `program`'s, which stamp buffers `firstBuffer`
// on (a report lists them from buffer 1).
std::vector<StrayStamp> StampsBeyondTheMachine(const CardRun& run,
                                               const std::vector<std::uint32_t>& program,
                                               int firstBuffer, std::int64_t lagNs,
                                               const MachineLateness& machine);
// "n stamps beyond what the machine allows (buffer i: stamp s, allowed
// e..l; ...)", the first few, or "none".
std::string StraySummary(const std::vector<StrayStamp>& stray);

// How the program's stamps lie against the ideal stamper's, buffer by
// buffer, for a failure's message: "lag in ms: early:n 0:n 1:n 2:n 3-9:n
// 10+:n; latest d ms at buffer i".
std::string LagSummary(const std::vector<std::uint32_t>& program,
                       const std::vector<std::uint32_t>& ideal);

// The levels of every pair of errors within `tolerance` of these: one level
// away from a band's bound, two where an error lies that close to one (a
// card of +-2000 ppm sits on the 0.2 % bound, where one millisecond of the
// total decides the band for any stamper).
std::set<int> LevelsNear(float recError, float playError, double tolerance);

}  // namespace testcard
