/*
 * Accepts or refuses a PCM format by testing each field, then the derived ones.
 */
#include "platform/sound/wave_format.h"

MMRESULT CheckPcmFormat(const WAVEFORMATEX* format) {
  if (!format) return MMSYSERR_INVALPARAM;
  const WAVEFORMATEX& f = *format;
  if (f.wFormatTag != WAVE_FORMAT_PCM) return WAVERR_BADFORMAT;
  if (f.nChannels < 1 || f.nChannels > 2) return WAVERR_BADFORMAT;
  if (f.wBitsPerSample != 8 && f.wBitsPerSample != 16) return WAVERR_BADFORMAT;
  if (f.nSamplesPerSec < 1 || f.nSamplesPerSec > 192000) return WAVERR_BADFORMAT;
  // The range checks come first, so the products stay small: 16-bit stereo gives 2 * 16 / 8 = 4,
  // and 192000 * 4 = 768000 bytes per second.
  if (f.nBlockAlign != f.nChannels * f.wBitsPerSample / 8) return WAVERR_BADFORMAT;
  if (f.nAvgBytesPerSec != f.nSamplesPerSec * f.nBlockAlign) return WAVERR_BADFORMAT;
  return MMSYSERR_NOERROR;
}
