// alsa-lib prints its errors (an unknown device, a lost sound server) to
// stderr. The program reports failures by its results only, so the ALSA
// backends silence that printing.
#pragma once

// Idempotent; any thread.
void SilenceAlsaErrorMessages();
