// The multimedia timer: a 1 ms clock, unsigned 32-bit and wrapping.
// timeBeginPeriod/timeEndPeriod are accepted and counted; the clock has
// 1 ms resolution at all times.
#pragma once

#include "platform/kernel/win_types.h"

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

DWORD timeGetTime();
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);
