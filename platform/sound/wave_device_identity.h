// The name and version that the capability calls report for a device that
// ALSA reaches by name: the sound server's description of its default
// source or sink when the device is the sound server's ("default",
// "pulse" or "pipewire" as a plugin) and a server answers (with the
// server's version), else the ALSA card's name, or "ALSA <pcmName>" for
// another plugin, and the ALSA driver's version.
//
// THREAD SAFETY: any thread.
#pragma once

#include <string>

#include "platform/sound/wave_api.h"

struct WaveDeviceIdentity {
  std::string name;
  MMVERSION version = 0;
};

WaveDeviceIdentity IdentifyAlsaDevice(const std::string& pcmName, bool input);
