#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing Orvenda
# need. Idempotent: installs only what is missing, and updates the package
# lists once, only when something is missing.
set -euo pipefail

packages=(
  # build
  build-essential cmake ninja-build pkg-config clang-format
  qt6-base-dev libasound2-dev libpulse-dev libdbus-1-dev libgtest-dev libgmock-dev
  # run: fonts, sound, desktop opener
  fonts-ipafont-gothic fonts-noto-cjk libasound2-plugins alsa-utils xdg-utils
  # tests: private sound server and message bus, virtual display, input and screenshots
  pulseaudio pulseaudio-utils dbus-daemon xvfb openbox xdotool x11-utils x11-xserver-utils imagemagick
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
