#!/usr/bin/env bash
# The virtual sound card: a private PulseAudio whose only device is a null
# sink, for tests, CI and machines without a sound device. The null sink
# plays at real speed into nothing; its monitor is the default source, so
# recording returns silence at real speed. ALSA's "default" device reaches
# it through the pulse plugin.
#
#   virtual-sound-card.sh run CMD [ARGS...]   start it, run CMD with its
#                                             environment, stop it; exits
#                                             with CMD's status
#   virtual-sound-card.sh start               start it and print the
#                                             environment to eval:
#                                               eval "$(virtual-sound-card.sh start)"
#   virtual-sound-card.sh stop [DIR]          stop the one started (DIR, or
#                                             $ORVENDA_VIRTUAL_SOUND_CARD)
#
# ORVENDA_SOUND_SETUP chooses how the server is set up:
#   test     (the default) as the tests have always had it: a null sink at
#            the server's own format, held at 10 ms latency by a silent
#            keep-rendering stream (keep_rendering below);
#   default  as a server sets itself up on a machine whose only device is
#            its dummy output: a null sink at 48 kHz stereo, and no other
#            client.
#
# Nothing system-wide is touched: the daemon's socket, runtime, state and
# home are in a temporary folder. Start it before the command first opens an
# ALSA device: ALSA routes "default" to PulseAudio only when a server
# answers at the moment it reads its configuration. Works as root and as a
# normal user.
set -euo pipefail

card_name=virtual-sound-card card_folder=orvenda-sound card_variable=ORVENDA_VIRTUAL_SOUND_CARD
# shellcheck source=scripts/sound-card-common.sh
source "$(dirname "$0")/sound-card-common.sh"

card_start() {
  command -v pulseaudio >/dev/null || card_die "pulseaudio is not installed (scripts/setup.sh installs it)"
  local setup sink_format="" dir
  setup=$(card_setup test default)
  [[ $setup == default ]] && sink_format="rate=48000 channels=2 "
  dir=$(card_new_folder)
  mkdir -p "$dir/runtime" "$dir/state" "$dir/home/.config/pulse"
  chmod 700 "$dir/runtime"
  cat >"$dir/server.pa" <<EOF
load-module module-native-protocol-unix auth-anonymous=1 socket=$dir/runtime/native
load-module module-null-sink sink_name=orvenda_null ${sink_format}sink_properties='device.description="Virtual sound card"'
set-default-sink orvenda_null
set-default-source orvenda_null.monitor
EOF
  cat >"$dir/home/.config/pulse/daemon.conf" <<EOF
exit-idle-time = -1
flat-volumes = no
EOF
  cat >"$dir/client.conf" <<EOF
autospawn = no
default-server = unix:$dir/runtime/native
EOF

  # The daemon's own environment points every path it uses into the folder;
  # --system=false keeps root in user mode with that private socket. The
  # daemon stays at normal priority, where a desktop's takes real time
  # through RealtimeKit, for the servers' truth tests take the null sink at
  # 0 ppm, and at real time it is not: it adds up the microseconds of each
  # piece it renders rounded down, so at 48 kHz (a frame of 20.83 us) it
  # takes sound some 40 ppm faster than the system's clock while its blocks
  # straddle the pieces a stream wrote. At normal priority its late
  # wake-ups move its blocks onto the pieces' edges within seconds; at real
  # time it wakes on time and straddles for most of a measurement, and the
  # program then reads the sink's +30 to +40 ppm, truly.
  (
    export HOME="$dir/home" XDG_RUNTIME_DIR="$dir/runtime" PULSE_RUNTIME_PATH="$dir/runtime" \
      PULSE_STATE_PATH="$dir/state" XDG_CONFIG_HOME="$dir/home/.config" \
      PULSE_CLIENTCONFIG="$dir/client.conf"
    unset PULSE_SERVER DBUS_SESSION_BUS_ADDRESS
    exec setsid pulseaudio --system=false --daemonize=no --use-pid-file=no \
      --exit-idle-time=-1 -n -F "$dir/server.pa" \
      --disable-shm=yes --log-target=file:"$dir/pulseaudio.log" --log-level=notice \
      --realtime=no --high-priority=no \
      </dev/null >>"$dir/pulseaudio.log" 2>&1
  ) &
  echo $! >"$dir/pid"

  # On a busy machine every step here may take seconds: each waits for what
  # it needs, within a minute.
  local i
  for ((i = 0; i < 600; i++)); do
    if pactl_card "$dir" info >/dev/null 2>&1; then
      if [[ $setup == test ]]; then keep_rendering "$dir" || break; fi
      echo "export ORVENDA_VIRTUAL_SOUND_CARD='$dir'"
      echo "export ORVENDA_SOUND_STACK='pulse'"
      echo "export ORVENDA_SOUND_SETUP='$setup'"
      echo "export PULSE_SERVER='unix:$dir/runtime/native'"
      echo "export PULSE_CLIENTCONFIG='$dir/client.conf'"
      return 0
    fi
    if ! kill -0 "$(cat "$dir/pid")" 2>/dev/null; then break; fi
    sleep 0.1
  done
  cat "$dir/pulseaudio.log" >&2 2>/dev/null || true
  card_stop "$dir"
  card_die "the private PulseAudio did not start"
}

pactl_card() {  # dir, pactl args...
  local dir=$1
  shift
  # In the C locale: its output is parsed, and would be translated otherwise.
  LC_ALL=C PULSE_SERVER="unix:$dir/runtime/native" PULSE_CLIENTCONFIG="$dir/client.conf" pactl "$@"
}

# The null sink's configured latency in microseconds.
sink_latency() {
  pactl_card "$1" list sinks 2>/dev/null |
    sed -nE 's/.*Latency: [0-9]+ usec, configured ([0-9]+) usec.*/\1/p' | head -1
}

# A null sink with no client renders in blocks of two seconds, and its
# monitor then hands recordings their sound in such blocks, which a
# recording stream's smaller buffer cannot take at all: nothing would come.
# A silent stream asking for 10 ms keeps it rendering in small steps. Waits
# until the sink renders so (its configured latency has come down), then
# until the last long block, rendered ahead, has been played out.
keep_rendering() {
  local dir=$1 i latency
  (
    export PULSE_SERVER="unix:$dir/runtime/native" PULSE_CLIENTCONFIG="$dir/client.conf"
    exec pacat --playback --raw --format=s16le --rate=8000 --channels=1 \
      --latency-msec=10 --stream-name=keep-rendering </dev/zero >/dev/null 2>&1
  ) &
  echo $! >"$dir/keeper.pid"
  for ((i = 0; i < 600; i++)); do
    latency=$(sink_latency "$dir")
    if [[ -n $latency ]] && ((latency <= 50000)); then
      sleep 2.2
      return 0
    fi
    if ! kill -0 "$(cat "$dir/keeper.pid")" 2>/dev/null; then
      echo "virtual-sound-card: the stream that keeps the sink rendering ended" >&2
      return 1
    fi
    sleep 0.1
  done
  echo "virtual-sound-card: the sink never rendered in small steps" >&2
  return 1
}

card_main "$@"
