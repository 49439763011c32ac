// The sound devices the command line names (--input-device,
// --output-device), for the ALSA backend.
//
// THREAD SAFETY: the main thread, before the backend is made.
#pragma once

#include "app/command_line.h"
#include "platform/sound/wave_alsa.h"

// Each named device becomes device 0 of its direction and is opened once to
// see that it can be: one that cannot is said on standard error, and counts
// as no device, so that the window shows its no-device text.
AlsaWaveBackend::Options ChosenDevices(const CommandLine& command);
