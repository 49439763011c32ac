// The analysis of a latency measurement. Each probe of the train is looked
// for in the capture where its echo may begin: from 50 ms before its output
// buffer was written to LongestRoundTripMs after, a window that no other
// probe's echo reaches while the round trip is shorter than that. It is
// located to a small part of a frame and counts when its confidence
// reaches kConfidenceThreshold and its round trip lies within
// kAgreementMs of the median of the probes that reach it (an echo later
// than the window falls into the next window at a different place each
// time, since the spacings differ). A probe into whose time a device's
// overrun, underrun or stall falls (from 0.1 s before its write to 0.6 s
// after its window, as a stall is seen half a second after it began) is
// left out; after an input overrun the capture's frames no longer match
// the device's, and no later probe has a sound path. With fewer than
// kMinimumProbes there is no result.
//
// THREAD SAFETY: a plain function.
#pragma once

#include "analysis/latency/latency_result.h"
#include "analysis/latency/loop_recording.h"

// 20 dB over the floor: noise alone reaches some 13 dB in a second's
// window (the largest of 8000 Gaussian values, about 4.5 times their RMS),
// a clean echo 40 dB.
inline constexpr double kConfidenceThreshold = 10;
inline constexpr unsigned kMinimumProbes = 5;
inline constexpr double kAgreementMs = 25;

// The longest round trip a probe's window holds: 670 ms.
double LongestRoundTripMs(const ProbeTrain& train);

LatencyResult AnalyseLoop(const ProbeTrain& train, const LoopRecording& recording);
