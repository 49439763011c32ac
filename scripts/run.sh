#!/usr/bin/env bash
# Sets up, builds and starts Orvenda.
#   - On a desktop: the user's display and default sound devices.
#   - Without a sound device: the virtual sound card (a private PulseAudio
#     with a null sink) is started and measured instead.
#   - Without a display either: one whole measurement runs on a virtual
#     display (Xvfb) as a user would make it, with example machine details,
#     and the script prints where it left the report and the screenshots.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh
mkdir -p build
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >build/configure.log 2>&1 \
  || { cat build/configure.log; exit 1; }
cmake --build build --target orvenda

has_sound_device() {  # a sound server that answers, or an ALSA card
  if command -v pactl >/dev/null && timeout 5 pactl info >/dev/null 2>&1; then return 0; fi
  compgen -G "/dev/snd/pcmC*" >/dev/null
}

sound=()
if ! has_sound_device; then
  echo "orvenda: no sound device found; measuring the virtual sound card (a private PulseAudio null sink)"
  sound=(bash scripts/virtual-sound-card.sh run)
fi

if [[ -n ${DISPLAY:-} || -n ${WAYLAND_DISPLAY:-} ]]; then
  exec "${sound[@]}" ./build/orvenda
fi

out="$PWD/build/demo/$(date +%Y%m%d-%H%M%S)"
mkdir -p "$out"
echo "orvenda: no display; running one whole measurement on a virtual display (Xvfb)," \
  "with example machine details (about a minute)"
ANSWERS=No "${sound[@]}" bash scripts/with-xvfb.sh bash scripts/drive-measurement.sh \
  build/orvenda "$out" >"$out.log" 2>&1 || { cat "$out.log"; exit 1; }
echo "orvenda: the report:      $(ls "$out"/bin/*.txt)"
echo "orvenda: screenshots:     $out/shots/"
echo "orvenda: the program's opener would have shown: $(cut -d' ' -f2- "$out/opener.log" | head -1)"
