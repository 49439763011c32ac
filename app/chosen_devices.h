// The program's wave backend (platform/sound/wave_backend_choice.h) with the
// sound devices the command line names (--input-device, --output-device).
//
// THREAD SAFETY: the main thread, before the window or the measurement.
#pragma once

#include <memory>

#include "app/command_line.h"
#include "platform/sound/wave_backend.h"

// Each named device becomes device 0 of its direction on the chosen backend
// and is looked at once to see that it can be used: one that cannot is said
// on standard error, and counts as no device, so that the window shows its
// no-device text.
std::unique_ptr<WaveBackend> ChosenBackend(const CommandLine& command);
