// The playback pacing thread: hands the player (audio/wave_player.h) one
// 320-byte chunk of the stored sound per step, on deadlines measured from
// the thread's own start: every 18 ms for the first 500 steps (18 ms to
// 9000 ms), then on a 20 ms grid (9020 ms to 29020 ms), 1501 steps at most.
// Each step sleeps once at most, never longer than 18 ms, and then submits
// chunk i mod 1001 whether or not its deadline has come; a refused chunk is
// skipped.
//
// THREAD SAFETY: runs on a thread of its own. It reads the player's store
// (`audio`, which nothing writes during playback) and its stop flag (an
// atomic word, read once per step before the clock), and calls Submit, which
// takes the player's lock; it holds no lock of its own and writes nothing of
// the player's.
#pragma once

#include "platform/kernel/win_types.h"

// The thread procedure; its parameter is the CWavePlayer. Returns 0.
UINT FeedThreadProc(LPVOID pParam);
