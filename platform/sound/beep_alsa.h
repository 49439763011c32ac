// AlsaBeep: the real backend of platform/sound/beep.h. A sine tone on an ALSA
// playback device ("default"), written as the device takes it and waited
// for until it has sounded, so the caller is held for it; in all as long as
// the tone, never shorter, and never more than half a second longer. A
// device that plays the tone later than a quarter second after its length
// (a sound server's sink that rendered silence ahead) has it cut off then,
// so that the tone's thread comes back within the caller's wait; only a
// server that stops answering holds it longer, and it then goes on on its
// own (platform/kernel/bounded_call.h).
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
