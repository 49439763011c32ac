/*
 * Replaces alsa-lib's error handler, once per process, with one that discards every message.
 */
#include "platform/sound/alsa_errors.h"

#include <alsa/asoundlib.h>

#include <mutex>

namespace {
void Quiet(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void SilenceAlsaErrorMessages() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&Quiet); });
}
