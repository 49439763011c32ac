// The verdict on the sound card: each clock error falls into a band, the
// two bands pick one of nine cells of fixed sentences, and the recording
// jitter picks the cell's last sentence. The machine details block follows
// the verdict in the report.
//
// THREAD SAFETY: plain functions on the caller's data.
#pragma once

#include "platform/files/cstring.h"

enum class ErrorBand {
  kInside,  // -0.2 < error < 0.2
  kMiddle,  // -1.0 < error <= -0.2 or 0.2 <= error < 1.0
  kOuter,   // error <= -1.0 or error >= 1.0
};

// The band of a clock error in percent, compared as the stored float
// widened to double against the double bounds.
ErrorBand ClassifyError(float error);

// The level on the scale from 10 to 0 that the two clock errors give: 10
// when both are inside, two less for each step outwards of either (so 10,
// 8, 6, 4 or 2). The verdict's level line names it.
int QualityLevel(float recError, float playError);

// The level line, the cell's sentences and its jitter sentence: the one for
// a jitter above 10 ms, or the one for 10 ms or less.
CString VerdictText(float recError, float playError, float recJitter);

struct MachineDetails {
  CString maker;
  CString model;
  CString modelNumber;
  CString recDevice;
  CString playDevice;
};

// The five lines of the machine details, each label 17 bytes wide in the
// report's code page.
CString MachineDetailsBlock(const MachineDetails& details);
