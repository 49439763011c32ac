// The playback pacing thread: hands the player (a FeedTarget, which
// audio/wave_player.h implements) one 320-byte chunk of the stored sound per step, on deadlines
// measured from the thread's own start: every 18 ms for the first 500 steps (18 ms to 9000 ms),
// then on a 20 ms grid (9020 ms to 29020 ms), 1501 steps at most. Each step sleeps once at most,
// never longer than 18 ms, and then submits chunk i mod 1001 whether or not its deadline has come;
// a refused chunk is skipped.
//
// THREAD SAFETY: runs on a thread of its own. It reads the target's stop
// request (once per step, before the clock) and its chunks, and calls
// Submit; it holds no lock of its own and writes nothing of the target's.
#pragma once

#include <cstdint>

#include "platform/kernel/win_types.h"

// What the pacing thread needs of the player. Each call may come from the
// pacing thread while the player's other threads run: the stop request is
// an atomic word, the chunks are not written during playback, and Submit
// takes the player's own lock.
class FeedTarget {
 public:
  // True once the pacing thread is to stop.
  virtual bool FeedStopRequested() const = 0;
  // Chunk `index` (0 to 1000) of the recorded sound, kChunkBytes long.
  virtual const void* FeedChunk(std::uint32_t index) const = 0;
  // Hands one chunk to the player (CWavePlayer::Submit).
  virtual int Submit(const void* pData, int nLength) = 0;

 protected:
  ~FeedTarget() = default;
};

// The thread procedure; its parameter is a FeedTarget* (null: returns at
// once). Returns 0.
UINT FeedThreadProc(LPVOID pParam);
