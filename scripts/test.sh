#!/usr/bin/env bash
# Sets up, builds and runs every test suite:
#   1. a ThreadSanitizer build: the core and dialog tests, then each sound
#      stack's tests with that stack running (the wave-device contract, the
#      sound-server and window tests, the test card's), and the real
#      program's end-to-end and command-line tests on the virtual sound
#      card; a virtual display for all but the first;
#   2. the normal build: core, dialog (offscreen), sound-server and
#      end-to-end tests, the last two with a private PulseAudio (the virtual
#      sound card) and a virtual display; then the tests of each other sound
#      stack (a private PipeWire, the test card) with that stack running;
#   3. an AddressSanitizer/UndefinedBehaviorSanitizer build and the suites
#      of 2, each as there.
# Reports from libraries that are not instrumented are suppressed as the
# files in tests/sanitizers/ name them, library by library.
# The runs with a sound stack run a failed test again, up to three times
# in all: their real-time tests measure on a shared machine, where a
# hiccup of the host (a CPU taken away for milliseconds) can spoil one
# run; a fault of the program fails every run. ctest's log names each
# test that needed another run.
# Ends with one line "tests: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

bash scripts/setup.sh || exit 1

jobs=$(nproc)
retry=(--repeat until-pass:3)
build() {  # dir, extra cmake args...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >"$dir/configure.log" 2>&1 \
    || { cat "$dir/configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs"
}

mkdir -p build build-tsan build-asan
build build || exit 1
build build-tsan -DORVENDA_SANITIZE_THREAD=ON || exit 1
build build-asan -DORVENDA_SANITIZE_ADDRESS=ON || exit 1

passed=0
failed=0
count() {  # ctest log
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$1" | tail -1)
  [[ -n $line ]] || return 0
  local total fails
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}

# Runs a command with a sound stack's server up (tests/stacks/sound_stack.h
# names the stacks; CTest labels each stack's tests with its name).
with_stack() {  # stack, command...
  local stack=$1
  shift
  case $stack in
    pulse) bash scripts/virtual-sound-card.sh run "$@" ;;
    pipewire) bash scripts/pipewire-sound-card.sh run "$@" ;;
    testcard) ORVENDA_TESTCARD_PLUGIN="$PWD/$card_build/tests/testcard/libasound_module_pcm_orvenda_testcard.so" \
      bash scripts/testcard-sound-card.sh run "$@" ;;
    *) echo "test: no such sound stack: $stack" >&2; return 1 ;;
  esac
}
stacks=(pulse pipewire testcard)
# One stack's tests in one build, with the stack's server up and a virtual
# display.
stack_run() {  # build dir, stack
  local dir=$1 stack=$2
  echo "== $dir: $stack tests ($stack running, virtual display)"
  with_stack "$stack" bash scripts/with-xvfb.sh ctest --test-dir "$dir" -L "^$stack\$" \
    --output-on-failure "${retry[@]}" 2>&1 | tee "$dir/ctest-$stack.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
  count "$dir/ctest-$stack.log"
}
card_build=build-tsan  # whose test card plugin the testcard stack loads

status=0
# Every ThreadSanitizer report goes to a file: the end-to-end tests see the
# real program's windows, files and exit status, not its stderr. Any such
# file fails the run, whatever the tests said, and is shown at its end.
tsan_reports=$PWD/build-tsan/tsan-reports
rm -rf "$tsan_reports" && mkdir -p "$tsan_reports"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 log_path=$tsan_reports/report suppressions=$PWD/tests/sanitizers/tsan.supp"
echo "== ThreadSanitizer build: core and dialog tests"
ctest --test-dir build-tsan -L "^(core|ui)\$" --output-on-failure -j "$jobs" 2>&1 \
  | tee build-tsan/ctest.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
count build-tsan/ctest.log
for stack in "${stacks[@]}"; do stack_run build-tsan "$stack"; done
others=$(IFS='|'; echo "${stacks[*]:1}")
echo "== ThreadSanitizer build: the real program from outside (virtual sound card, virtual display)"
# No sleep at the exit: TSan waits a second there while another thread
# lives, and a device given up on a frozen server leaves its thread in the
# server by design.
TSAN_OPTIONS="$TSAN_OPTIONS atexit_sleep_ms=0" \
  with_stack pulse bash scripts/with-xvfb.sh ctest --test-dir build-tsan -L "^(e2e|cli)\$" \
  -LE "^($others)\$" --output-on-failure "${retry[@]}" 2>&1 | tee build-tsan/ctest-e2e.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
count build-tsan/ctest-e2e.log
if compgen -G "$tsan_reports/report.*" >/dev/null; then
  cat "$tsan_reports"/report.*
  echo "ThreadSanitizer reported (above)"
  status=1
  failed=$((failed + 1))
fi
unset TSAN_OPTIONS
card_build=build

pulse_run() {  # build dir: every suite but the other stacks', on the virtual sound card
  local dir=$1
  with_stack pulse bash scripts/with-xvfb.sh ctest --test-dir "$dir" -LE "^($others)\$" \
    --output-on-failure "${retry[@]}" -j "$jobs" 2>&1 | tee "$dir/ctest.log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
  count "$dir/ctest.log"
}
echo "== Normal build: all tests but those of $others (virtual sound card, virtual display)"
pulse_run build
for stack in "${stacks[@]:1}"; do stack_run build "$stack"; done

export ASAN_OPTIONS="detect_leaks=1 abort_on_error=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1"
echo "== AddressSanitizer/UBSan build: all tests but those of $others"
pulse_run build-asan
card_build=build-asan
for stack in "${stacks[@]:1}"; do stack_run build-asan "$stack"; done
unset ASAN_OPTIONS LSAN_OPTIONS UBSAN_OPTIONS

echo "tests: $passed passed, $failed failed"
exit $status
