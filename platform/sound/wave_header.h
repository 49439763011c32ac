// The rules for a wave buffer's header flags that every backend keeps:
// prepare and unprepare, the checks before a buffer goes to a device, and
// the flags of a queued and a returned buffer.
#pragma once

#include "platform/sound/wave_api.h"

// Sets WHDR_PREPARED. MMSYSERR_INVALPARAM for a null header or a size
// smaller than a WAVEHDR.
MMRESULT PrepareWaveHeader(WAVEHDR* header, UINT size);
// Clears WHDR_PREPARED; WAVERR_STILLPLAYING while the buffer is queued.
MMRESULT UnprepareWaveHeader(WAVEHDR* header, UINT size);
// May the buffer be added or written? WAVERR_UNPREPARED, WAVERR_STILLPLAYING
// when it is queued already, MMSYSERR_INVALPARAM without data.
MMRESULT CheckQueueableHeader(const WAVEHDR* header, UINT size);
// The buffer is with the device: WHDR_INQUEUE set, WHDR_DONE cleared.
void MarkHeaderQueued(WAVEHDR* header);
// The buffer is the caller's again: WHDR_DONE set, WHDR_INQUEUE cleared.
void MarkHeaderDone(WAVEHDR* header);
