#!/usr/bin/env bash
# Runs one test on a sound stack of its own: the stack's script starts a
# private one for the test and stops it after it, so that tests on real
# sound run side by side, none sharing another's server or card. CTest runs
# every real-time test through here (cmake/Tests.cmake names the
# stacks and sets the environment below).
#   ORVENDA_TEST_STACK=STACK[:SETUP] ORVENDA_TEST_STACK_SCRIPT=SCRIPT \
#     [ORVENDA_TEST_DISPLAY=1] tests/stacks/on-stack.sh COMMAND [ARGS...]
# SCRIPT is the stack's card script (scripts/*-sound-card.sh), SETUP the
# ORVENDA_SOUND_SETUP it is started in; ORVENDA_TEST_DISPLAY=1 gives the
# command a virtual display of its own too (scripts/with-xvfb.sh);
# ORVENDA_TEST_NO_REALTIME="STACK..." runs the command, when its stack is
# one of those named (pulse, pipewire, testcard), without the right to
# real-time scheduling, as on a desktop without RealtimeKit (no
# CAP_SYS_NICE where it runs as root, RLIMIT_RTPRIO 0, no system bus),
# while the stack's server keeps its own. Without
# ORVENDA_TEST_STACK the command runs as it is: the listing of a test
# program's tests at build time comes through here as well.
set -euo pipefail
[[ -n ${ORVENDA_TEST_STACK:-} ]] || exec "$@"

root=$(cd "$(dirname "$0")/../.." && pwd)
stack=$ORVENDA_TEST_STACK script=${ORVENDA_TEST_STACK_SCRIPT:?names the stack\'s script}
command=("$@")
if [[ -n ${ORVENDA_TEST_DISPLAY:-} ]]; then
  command=(bash "$root/scripts/with-xvfb.sh" "${command[@]}")
fi
if [[ " ${ORVENDA_TEST_NO_REALTIME:-} " == *" ${stack%%:*} "* ]]; then
  refuse=(prlimit --rtprio=0:0)
  if ((EUID == 0)); then
    refuse=(setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice "${refuse[@]}")
  fi
  command=(env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus "${refuse[@]}" "${command[@]}")
fi
unset ORVENDA_TEST_STACK ORVENDA_TEST_STACK_SCRIPT ORVENDA_TEST_DISPLAY ORVENDA_TEST_NO_REALTIME
if [[ $stack == *:* ]]; then
  export ORVENDA_SOUND_SETUP=${stack#*:}
else
  unset ORVENDA_SOUND_SETUP
fi
exec bash "$script" run "${command[@]}"
