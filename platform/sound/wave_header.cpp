/*
 * Checks and changes the flag bits that carry a wave buffer through its cycle: prepared, queued,
 * done, then queued again or unprepared.
 */
#include "platform/sound/wave_header.h"

MMRESULT PrepareWaveHeader(WAVEHDR* header, UINT size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  header->dwFlags |= WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT UnprepareWaveHeader(WAVEHDR* header, UINT size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  header->dwFlags &= ~WHDR_PREPARED;
  return MMSYSERR_NOERROR;
}

MMRESULT CheckQueueableHeader(const WAVEHDR* header, UINT size) {
  if (!header || size < sizeof(WAVEHDR)) return MMSYSERR_INVALPARAM;
  if (!(header->dwFlags & WHDR_PREPARED)) return WAVERR_UNPREPARED;
  if (header->dwFlags & WHDR_INQUEUE) return WAVERR_STILLPLAYING;
  // A null data pointer passes when the length is zero.
  if (!header->lpData && header->dwBufferLength > 0) return MMSYSERR_INVALPARAM;
  return MMSYSERR_NOERROR;
}

void MarkHeaderQueued(WAVEHDR* header) {
  header->dwFlags = (header->dwFlags & ~WHDR_DONE) | WHDR_INQUEUE;
}

void MarkHeaderDone(WAVEHDR* header) {
  // WHDR_PREPARED survives both marks, so a returned buffer can be queued again without a new
  // prepare.
  header->dwFlags = (header->dwFlags & ~WHDR_INQUEUE) | WHDR_DONE;
}
