// AlsaBeep: the real backend of platform/sound/beep.h. A sine tone on an ALSA
// playback device ("default"), written in one go and drained, so the caller
// is held until it has sounded; in all as long as the tone, never shorter,
// and never more than half a second longer: a tone that a sound server
// holds longer plays on on its own thread (platform/kernel/bounded_call.h).
// When the device cannot be opened, the same time passes in silence (Sleep
// on the installed clock). Frequencies outside 37..32767 Hz give FALSE.
//
// THREAD SAFETY: any thread; each call opens the device for itself.
#pragma once

#include <string>

#include "platform/sound/beep.h"

class AlsaBeep final : public BeepBackend {
 public:
  explicit AlsaBeep(std::string device = "default") : m_device(std::move(device)) {}
  BOOL Beep(DWORD frequencyHz, DWORD durationMs) override;

 private:
  std::string m_device;
};
