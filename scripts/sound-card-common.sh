# shellcheck shell=bash disable=SC2154  # card_name and card_folder are the card script's
# What the sound card scripts share (scripts/virtual-sound-card.sh,
# scripts/pipewire-sound-card.sh, scripts/testcard-sound-card.sh): their
# command line (run, start, stop), the setup a card is started in, its
# temporary folder and its stop. Sourced by each script, which first
# defines
#   card_name      its name in messages ("virtual-sound-card")
#   card_folder    the prefix of its temporary folders ("orvenda-sound")
#   card_variable  the variable that names a started card's folder
#   card_start     a function that starts the card and prints the
#                  environment to eval, one shell line each
# and then hands its arguments to card_main.
#
# Everything of a card lives in its folder, and each process the card
# started is named there by a file, pid or NAME.pid, which the stop ends.

card_die() {
  echo "$card_name: $*" >&2
  exit 1
}

# The setup asked for in ORVENDA_SOUND_SETUP, the first of those the card
# knows when unset.
card_setup() {  # setups the card knows...
  local setup=${ORVENDA_SOUND_SETUP:-$1} known
  for known in "$@"; do
    [[ $setup == "$known" ]] && { echo "$setup"; return 0; }
  done
  card_die "ORVENDA_SOUND_SETUP must be one of $*, not $setup"
}

# A new folder of the card's own, open to its user alone.
card_new_folder() {
  local dir
  dir=$(mktemp -d "${TMPDIR:-/tmp}/$card_folder.XXXXXX") || card_die "no temporary folder"
  chmod 700 "$dir"
  echo "$dir"
}

# Ends every process the card's folder names, all at once, and removes the
# folder. A process counts as gone once it is a zombie (its parent, the
# shell that started it, may have gone before it); one that outlives 5 s
# is killed.
card_stop() {  # folder
  local dir=$1 f pid i pids=()
  [[ -n $dir && -d $dir ]] || card_die "no card to stop"
  [[ $dir == */"$card_folder".* ]] || card_die "not a folder of this card: $dir"
  for f in "$dir"/pid "$dir"/*.pid; do
    [[ -f $f ]] && pids+=("$(cat "$f")")
  done
  if ((${#pids[@]})); then kill "${pids[@]}" 2>/dev/null || true; fi
  for pid in "${pids[@]}"; do
    for ((i = 0; i < 100; i++)); do
      [[ -e /proc/$pid && $(cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null) != Z ]] || break
      sleep 0.05
    done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$dir"
}

# The script's own leading comment, as its usage.
card_usage() {
  awk 'NR > 1 && /^#/ { sub(/^# ?/, ""); print; next } NR > 1 { exit }' "$0"
}

card_main() {
  case ${1:-} in
    start)
      card_start
      ;;
    stop)
      card_stop "${2:-${!card_variable:-}}"
      ;;
    run)
      shift
      (($#)) || card_die "run needs a command"
      # Started by this shell, not a subshell: the card's processes stay
      # its descendants, which a test runner that stops the command's
      # whole process tree then stops too.
      local status
      env_file=$(mktemp)
      trap 'rm -f "$env_file"' EXIT
      card_start >"$env_file"
      eval "$(cat "$env_file")"
      rm -f "$env_file"
      trap 'card_stop "${!card_variable}"' EXIT
      set +e
      "$@"
      status=$?
      set -e
      exit "$status"
      ;;
    *)
      card_usage
      exit 2
      ;;
  esac
}
