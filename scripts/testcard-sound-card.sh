#!/usr/bin/env bash
# The test card as ALSA's "default" device: the project's own ALSA plugin of
# known clock (tests/testcard/), here at the nominal rate without jitter,
# with no sound server in the way. The command runs with HOME set to a
# temporary folder whose .asoundrc names the plugin.
#
#   testcard-sound-card.sh run CMD [ARGS...]   run CMD with the card as the
#                                              default device; exits with
#                                              CMD's status
#
# The plugin is the one built in build/ unless ORVENDA_TESTCARD_PLUGIN names
# another (the ThreadSanitizer build's, say).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
plugin=${ORVENDA_TESTCARD_PLUGIN:-$repo/build/tests/testcard/libasound_module_pcm_orvenda_testcard.so}

die() {
  echo "testcard-sound-card: $*" >&2
  exit 1
}

[[ ${1:-} == run ]] || { sed -n '2,12p' "$0" | sed 's/^# \{0,1\}//'; exit 2; }
shift
(($#)) || die "run needs a command"
[[ -f $plugin ]] || die "no test card plugin at $plugin (build the tests first)"

dir=$(mktemp -d "${TMPDIR:-/tmp}/orvenda-testcard-stack.XXXXXX")
trap 'rm -rf "$dir"' EXIT
cat >"$dir/.asoundrc" <<CONF
pcm_type.orvenda_testcard { lib "$plugin" }
pcm.!default { type orvenda_testcard ppm 0 jitter_us 0 pointer period log "$dir/card.log" }
CONF
# No sound server answers for this command; PULSE_INTERNAL switches off the
# pulseaudio package's rule that would route "default" to one.
set +e
env -u PULSE_SERVER -u PULSE_CLIENTCONFIG -u PIPEWIRE_REMOTE HOME="$dir" \
  XDG_CONFIG_HOME="$dir/.config" PULSE_INTERNAL=1 ORVENDA_TESTCARD_SOUND_CARD="$dir" "$@"
status=$?
set -e
exit "$status"
