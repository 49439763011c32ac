// Wave buffers: a WAVEHDR and a data block of its own, each in a block of
// moveable, shared, zero-filled global memory that stays locked (and so at
// one address) from allocation to free. A buffer is known by its header's
// address; the block handles are recovered from the locked addresses.
//
// The engines' own AllocBuffer, AllocPlayBuffer and FreeBuffer members
// forward here.
//
// THREAD SAFETY: any thread; one buffer is handled by one thread at a time.
#pragma once

#include "platform/sound/wave_api.h"

// Capture buffer: a data block of `length` bytes, dwBufferLength `length`.
// Null for a length of 0 or when memory runs out (nothing is left behind).
LPWAVEHDR AllocBuffer(DWORD length);

// Playback buffer: a data block of 2 * `length` bytes, dwBufferLength
// `length`. Null as for AllocBuffer.
LPWAVEHDR AllocPlayBuffer(DWORD length);

// Frees the data block, then the header block. TRUE when the buffer is gone
// (or was null). FALSE when a free failed: if it was the data block's, the
// header keeps lpData and dwBufferLength and stays allocated. The caller has
// taken the buffer back from its device first (unprepared, or device
// closed).
int FreeBuffer(LPWAVEHDR buffer);
