// The PCM formats the wave devices accept.
#pragma once

#include "platform/sound/wave_api.h"

// MMSYSERR_NOERROR for PCM with 1 or 2 channels of 8 or 16 bits at 1 to
// 192000 samples per second whose block align and byte rate agree;
// MMSYSERR_INVALPARAM for a null format, else WAVERR_BADFORMAT.
MMRESULT CheckPcmFormat(const WAVEFORMATEX* format);
