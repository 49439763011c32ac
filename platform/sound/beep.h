// Beep: a tone on the default output, holding the caller for its length.
//
// Real backend: a sine tone over ALSA's default device; without an output
// device, the same time in silence (Sleep). Test backend: records the call
// and sleeps on the installed clock.
//
// THREAD SAFETY: any thread.
#pragma once

#include "platform/kernel/installed.h"
#include "platform/kernel/win_types.h"

class BeepBackend {
 public:
  virtual ~BeepBackend() = default;
  virtual BOOL Beep(DWORD frequencyHz, DWORD durationMs) = 0;
};

// The installed tone (platform/kernel/installed.h); by default the real one.
template <>
BeepBackend& InstalledDefault<BeepBackend>();
inline BeepBackend& CurrentBeep() { return Installed<BeepBackend>::Current(); }

BOOL Beep(DWORD frequencyHz, DWORD durationMs);
