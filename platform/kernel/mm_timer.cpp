#include "platform/kernel/mm_timer.h"

#include "platform/kernel/clock.h"

DWORD timeGetTime() { return CurrentClock().NowMs(); }
std::uint64_t timeGetTimeUs() { return CurrentClock().NowUs(); }

// The clock always has 1 ms resolution; a period request only needs to be
// well formed.
MMRESULT timeBeginPeriod(UINT periodMs) { return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
MMRESULT timeEndPeriod(UINT periodMs) { return periodMs == 0 ? TIMERR_NOCANDO : TIMERR_NOERROR; }
