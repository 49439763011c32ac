#!/usr/bin/env bash
# The PipeWire sound card: a private PipeWire (with WirePlumber as its
# session manager and its PulseAudio protocol server) whose only device is a
# null sink, as on a current desktop. The null sink drives the graph from a
# timer at real speed; its monitor is the default source. ALSA's "default"
# device reaches it through PipeWire's own ALSA plugin, named in a private
# ~/.asoundrc: the command runs with HOME set to a temporary folder.
#
#   pipewire-sound-card.sh run CMD [ARGS...]   start it, run CMD with its
#                                              environment, stop it; exits
#                                              with CMD's status
#   pipewire-sound-card.sh start               start it and print the
#                                              environment to eval
#   pipewire-sound-card.sh stop [DIR]          stop the one started (DIR, or
#                                              $ORVENDA_PIPEWIRE_SOUND_CARD)
#
# ORVENDA_SOUND_SETUP chooses how the server is set up:
#   test     (the default) as the tests have always had it: the graph's
#            quantum never below 512 frames (ORVENDA_PIPEWIRE_MIN_QUANTUM);
#   default  PipeWire's own quantum settings, as a desktop has them.
#
# Nothing system-wide is touched: sockets, runtime, state, configuration and
# home are in a temporary folder, WirePlumber watches no hardware, and no
# D-Bus is used. pipewire and wireplumber are Debian's installed packages;
# the ALSA plugin and the PulseAudio server's configuration come from the
# pipewire-alsa and pipewire-pulse packages, which scripts/setup.sh unpacks
# into build/pipewire-files without installing them (installing them would
# take ALSA's default and PulseAudio's place system-wide).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
files=${ORVENDA_PIPEWIRE_FILES:-$repo/build/pipewire-files}

card_name=pipewire-sound-card card_folder=orvenda-pipewire card_variable=ORVENDA_PIPEWIRE_SOUND_CARD
# shellcheck source=scripts/sound-card-common.sh
source "$(dirname "$0")/sound-card-common.sh"

# Waits until CMD succeeds, as long as process PID lives (5 s at most).
wait_for() {  # pid, cmd...
  local pid=$1 i
  shift
  for ((i = 0; i < 500; i++)); do
    if "$@" >/dev/null 2>&1; then return 0; fi
    kill -0 "$pid" 2>/dev/null || return 1
    sleep 0.01
  done
  return 1
}

card_start() {
  command -v pipewire >/dev/null || card_die "pipewire is not installed (scripts/setup.sh installs it)"
  command -v wireplumber >/dev/null || card_die "wireplumber is not installed (scripts/setup.sh installs it)"
  local plugin
  plugin=$(find "$files" -name libasound_module_pcm_pipewire.so -print -quit 2>/dev/null || true)
  local pulseconf=$files/usr/share/pipewire/pipewire-pulse.conf
  [[ -n $plugin && -f $pulseconf ]] ||
    card_die "PipeWire's ALSA plugin is not unpacked in $files (scripts/setup.sh does it)"
  local ctlplugin=${plugin/_pcm_/_ctl_}

  local setup quantum="" dir
  setup=$(card_setup test default)
  [[ $setup == test ]] && quantum="default.clock.min-quantum = ${ORVENDA_PIPEWIRE_MIN_QUANTUM:-512}"
  dir=$(card_new_folder)
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home" "$dir/config/pipewire"
  chmod 700 "$dir/runtime"

  # The daemon: the stock modules without portal or X11 bell, and one null
  # sink that is its own driver (a timer at the graph's rate). Its data
  # thread runs at real-time priority where the machine allows, as a
  # desktop's PipeWire does (module-rt, the stock arguments).
  cat >"$dir/config/pipewire/pipewire.conf" <<EOF
context.properties = {
    core.daemon = true
    core.name = pipewire-0
    link.max-buffers = 16
    $quantum
    support.dbus = false
}
context.spa-libs = {
    audio.convert.* = audioconvert/libspa-audioconvert
    support.* = support/libspa-support
}
context.modules = [
    { name = libpipewire-module-rt
        args = { nice.level = -11 }
        flags = [ ifexists nofail ]
    }
    { name = libpipewire-module-protocol-native }
    { name = libpipewire-module-metadata }
    { name = libpipewire-module-spa-device-factory }
    { name = libpipewire-module-spa-node-factory }
    { name = libpipewire-module-client-node }
    { name = libpipewire-module-client-device }
    { name = libpipewire-module-access args = { } }
    { name = libpipewire-module-adapter }
    { name = libpipewire-module-link-factory }
    { name = libpipewire-module-session-manager }
]
context.objects = [
    { factory = spa-node-factory
        args = {
            factory.name = support.node.driver
            node.name = Dummy-Driver
            node.group = pipewire.dummy
            priority.driver = 20000
        }
    }
    { factory = adapter
        args = {
            factory.name = support.null-audio-sink
            node.name = orvenda_null
            node.description = "Virtual sound card"
            media.class = Audio/Sink
            audio.position = [ FL FR ]
            monitor.channel-volumes = true
            node.driver = true
            priority.driver = 30000
            priority.session = 30000
            node.pause-on-idle = false
            object.linger = true
        }
    }
]
EOF
  # WirePlumber links the streams and keeps the defaults. Its stock
  # configuration, copied, watches no hardware (the machine's own cards stay
  # the desktop's) and uses no D-Bus (no portal, no device reservation, no
  # Bluetooth).
  cp -r /usr/share/wireplumber "$dir/wireplumber"
  sed -i 's/^ *#* *support\.dbus *= *true/  support.dbus = false/' "$dir/wireplumber/wireplumber.conf"
  cat >"$dir/wireplumber/main.lua.d/80-orvenda.lua" <<'EOF2'
alsa_monitor.enabled = false
v4l2_monitor.enabled = false
libcamera_monitor.enabled = false
default_access.properties["enable-flatpak-portal"] = false
EOF2
  cat >"$dir/wireplumber/bluetooth.lua.d/80-orvenda.lua" <<'EOF2'
bluez_monitor.enabled = false
EOF2
  # ALSA's default device, for the command alone.
  cat >"$dir/home/.asoundrc" <<EOF
pcm_type.pipewire { lib "$plugin" }
ctl_type.pipewire { lib "$ctlplugin" }
pcm.!default {
    type pipewire
    playback_node "-1"
    capture_node "-1"
    hint { show on description "PipeWire" }
}
ctl.!default { type pipewire }
EOF

  local env=(env -u DBUS_SESSION_BUS_ADDRESS -u DISPLAY -u WAYLAND_DISPLAY -u PULSE_SERVER
    -u PIPEWIRE_REMOTE HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime"
    XDG_CONFIG_HOME="$dir/config" XDG_STATE_HOME="$dir/state" PIPEWIRE_CONFIG_DIR="$dir/config/pipewire"
    WIREPLUMBER_CONFIG_DIR="$dir/wireplumber"
    PULSE_RUNTIME_PATH="$dir/runtime/pulse" DISABLE_RTKIT=1 PIPEWIRE_LOG_SYSTEMD=false)
  "${env[@]}" setsid pipewire </dev/null >>"$dir/pipewire.log" 2>&1 &
  echo $! >"$dir/pid"
  if ! wait_for "$(cat "$dir/pid")" test -S "$dir/runtime/pipewire-0"; then
    cat "$dir/pipewire.log" >&2
    card_stop "$dir"
    card_die "the private PipeWire did not start"
  fi
  "${env[@]}" setsid wireplumber </dev/null >>"$dir/wireplumber.log" 2>&1 &
  echo $! >"$dir/wireplumber.pid"
  "${env[@]}" setsid pipewire -c "$pulseconf" </dev/null >>"$dir/pipewire-pulse.log" 2>&1 &
  echo $! >"$dir/pulse.pid"

  # Ready when the session manager has made the null sink the default and
  # the PulseAudio socket answers with it.
  local ready=(env XDG_RUNTIME_DIR="$dir/runtime" PULSE_SERVER="unix:$dir/runtime/pulse/native"
    bash -c 'pw-metadata -n default 0 default.audio.sink | grep -q orvenda_null &&
      [[ $(pactl get-default-sink) == orvenda_null ]]')
  if ! wait_for "$(cat "$dir/wireplumber.pid")" "${ready[@]}"; then
    cat "$dir"/*.log >&2
    card_stop "$dir"
    card_die "the private PipeWire has no default sink"
  fi
  echo "export ORVENDA_PIPEWIRE_SOUND_CARD='$dir'"
  echo "export ORVENDA_SOUND_STACK='pipewire'"
  echo "export ORVENDA_SOUND_SETUP='$setup'"
  echo "export HOME='$dir/home'"
  echo "export XDG_RUNTIME_DIR='$dir/runtime'"
  echo "export PULSE_SERVER='unix:$dir/runtime/pulse/native'"
  # The pulseaudio package's ALSA hook would make "default" the pulse plugin
  # whenever a PulseAudio server answers, as PipeWire's does; on a PipeWire
  # desktop that package is not installed. The hook stays out when it sees
  # this variable (nothing else reads it).
  echo "export PULSE_INTERNAL=1"
  echo "unset PULSE_CLIENTCONFIG PIPEWIRE_REMOTE"
}

card_main "$@"
