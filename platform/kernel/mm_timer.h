// The multimedia timer: a 1 ms clock, unsigned 32-bit and wrapping.
// timeBeginPeriod/timeEndPeriod are accepted and counted; the clock has
// 1 ms resolution at all times.
#pragma once

#include <cstdint>

#include "platform/kernel/win_types.h"

inline constexpr MMRESULT TIMERR_NOERROR = 0;
inline constexpr MMRESULT TIMERR_NOCANDO = 97;

DWORD timeGetTime();
// The layer's own, beside the multimedia timer: the same clock in
// microseconds, not wrapping (timeGetTimeUs() / 1000 modulo 2^32 is the
// timeGetTime() of the same moment). No lock and no allocation on the real
// clock.
std::uint64_t timeGetTimeUs();
MMRESULT timeBeginPeriod(UINT periodMs);
MMRESULT timeEndPeriod(UINT periodMs);
