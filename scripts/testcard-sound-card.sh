#!/usr/bin/env bash
# The test card as ALSA's "default" device: the project's own ALSA plugin of
# known clock (tests/testcard/), here at the nominal rate without jitter,
# with no sound server in the way. The command runs with HOME set to a
# temporary folder whose .asoundrc names the plugin; the card's log of its
# true completions is card.log there.
#
#   testcard-sound-card.sh run CMD [ARGS...]   run CMD with the card as the
#                                              default device; exits with
#                                              CMD's status
#   testcard-sound-card.sh start               make the folder and print the
#                                              environment to eval
#   testcard-sound-card.sh stop [DIR]          remove it (DIR, or
#                                              $ORVENDA_TESTCARD_SOUND_CARD)
#
# The plugin is the one built in build/ unless ORVENDA_TESTCARD_PLUGIN names
# another (the ThreadSanitizer build's, say). The card has one setup.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
plugin=${ORVENDA_TESTCARD_PLUGIN:-$repo/build/tests/testcard/libasound_module_pcm_orvenda_testcard.so}

card_name=testcard-sound-card card_folder=orvenda-testcard-stack card_variable=ORVENDA_TESTCARD_SOUND_CARD
# shellcheck source=scripts/sound-card-common.sh
source "$(dirname "$0")/sound-card-common.sh"

card_start() {
  [[ -f $plugin ]] || card_die "no test card plugin at $plugin (build the tests first)"
  local dir
  dir=$(card_new_folder)
  mkdir -p "$dir/.config"
  cat >"$dir/.asoundrc" <<CONF
pcm_type.orvenda_testcard { lib "$plugin" }
pcm.!default { type orvenda_testcard ppm 0 jitter_us 0 pointer period log "$dir/card.log" }
CONF
  echo "export ORVENDA_TESTCARD_SOUND_CARD='$dir'"
  echo "export ORVENDA_SOUND_STACK='testcard'"
  echo "export HOME='$dir'"
  echo "export XDG_CONFIG_HOME='$dir/.config'"
  # No sound server answers for the command; PULSE_INTERNAL switches off
  # the pulseaudio package's rule that would route "default" to one.
  echo "export PULSE_INTERNAL=1"
  echo "unset PULSE_SERVER PULSE_CLIENTCONFIG PIPEWIRE_REMOTE"
}

card_main "$@"
