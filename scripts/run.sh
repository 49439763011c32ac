#!/usr/bin/env bash
# Sets up, builds and starts Orvenda.
#   - On a desktop: the user's display and default sound devices.
#   - Without a sound device: the virtual sound card (a private PulseAudio
#     with a null sink) is started and measured instead.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build.configure.log 2>&1 \
  || { cat build.configure.log; exit 1; }
cmake --build build --target orvenda

has_sound_device() {
  # A sound server that answers, or an ALSA card.
  if command -v pactl >/dev/null && pactl info >/dev/null 2>&1; then return 0; fi
  [[ -n $(ls /dev/snd/pcmC* 2>/dev/null) ]]
}

if has_sound_device || [[ ! -x scripts/virtual-sound-card.sh ]]; then
  exec ./build/orvenda
fi
echo "orvenda: no sound device found; measuring the virtual sound card (a private PulseAudio null sink)"
exec bash scripts/virtual-sound-card.sh run ./build/orvenda
