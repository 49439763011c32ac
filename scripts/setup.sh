#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orvenda
# need, and unpacks the two that the tests use but must not install (see
# below). Idempotent: installs only what is missing, and updates the
# package lists once, only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format ccache
  qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev nlohmann-json3-dev libvalijson-dev
  libasound2-dev
  libpulse-dev libpipewire-0.3-dev libdbus-1-dev libxcb1-dev libgtest-dev libgmock-dev libfftw3-dev
  # run: fonts, sound, desktop opener
  fonts-ipafont-gothic fonts-noto-cjk libasound2-plugins alsa-utils xdg-utils
  # tests: private sound server, virtual display, input and screenshots
  # and a private message bus for the RealtimeKit stand-in
  pulseaudio pulseaudio-utils dbus-daemon xvfb openbox xdotool x11-utils x11-xserver-utils imagemagick
  # tests: private PipeWire (installed, they take no device and no socket
  # of their own until started)
  pipewire pipewire-bin wireplumber
  # tests: the machine-readable record checked against its schema
  python3-jsonschema
  # tests under load: every core kept busy beside the real-time suite
  stress-ng
  # the Debian package: icons, building and checking it (man-db and
  # locales: man -L ja orvenda)
  librsvg2-bin dpkg-dev fakeroot file lintian appstream desktop-file-utils man-db locales
  # tests of the command line: reading its JSON record
  python3
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}"
  sudo_cmd=()
  if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update -qq
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    "${missing[@]}" >/dev/null
fi

# The private PipeWire's ALSA plugin (pipewire-alsa) and its PulseAudio
# server's configuration (pipewire-pulse), unpacked into the build tree, the
# version of the installed pipewire. Installed, pipewire-alsa would make
# PipeWire every program's ALSA default and pipewire-pulse would remove
# pulseaudio; scripts/pipewire-sound-card.sh runs them from here instead.
files=${ORVENDA_PIPEWIRE_FILES:-$(cd "$(dirname "$0")/.." && pwd)/build/pipewire-files}
version=$(dpkg-query -W -f='${Version}' pipewire)
if [[ $(cat "$files/.version" 2>/dev/null) != "$version" ]]; then
  echo "setup: unpacking pipewire-alsa and pipewire-pulse $version into $files"
  rm -rf "$files"
  mkdir -p "$files/debs"
  download() {
    (cd "$files/debs" && apt-get download -qq "pipewire-alsa=$version" "pipewire-pulse=$version")
  }
  if ! download 2>/dev/null; then
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then sudo_cmd=(sudo); fi
    "${sudo_cmd[@]}" apt-get update -qq
    download
  fi
  for deb in "$files"/debs/*.deb; do dpkg-deb -x "$deb" "$files"; done
  echo "$version" >"$files/.version"
fi
