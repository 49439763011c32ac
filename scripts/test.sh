#!/usr/bin/env bash
# The test command, in two tiers:
#   scripts/test.sh --quick   the inner loop: the normal build and its tests
#                             that need no sound, no display and no real
#                             time (CTest labels core, ui, cli), and the
#                             documents' paths (docs)
#   scripts/test.sh           everything, as CI runs it: the set-up (Debian
#                             packages), three builds and every suite
# The whole run builds the normal build, a ThreadSanitizer build and an
# AddressSanitizer/UndefinedBehaviorSanitizer build, then runs in two
# phases:
#   1. the tests that keep a CPU busy (core, dialog and command-line tests;
#      in the sanitizer builds those labelled tsan or asan, such as the core
#      and dialog tests), one build after another, each across every CPU;
#   2. the real-time tests (label realtime): every one in the normal build
#      (the truth checks on the test card, label truth, on their own after
#      the others), then in the sanitizer builds those labelled tsan or asan (the
#      wave-device contract on every stack setup, one whole run of the real
#      program per stack, the test card's plugin). Each test starts a sound
#      stack of its own (and a virtual display where it needs one), so a
#      build's tests run side by side.
# Reports from libraries that are not instrumented are suppressed as the
# files in tests/sanitizers/ name them, library by library.
# A real-time test that failed runs again, up to three times in all: they
# measure on a shared machine, where a hiccup of the host (a CPU taken away
# for milliseconds) can spoil one run; a fault of the program fails every
# run. ctest's log names each test that needed another run.
# Builds go through ccache where it is installed (scripts/setup.sh installs
# it), with the source folder as its base, so that a rebuild, and a fresh
# clone's first build on the same machine, reuse what was compiled before.
# Ends with one line "tests: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.." || exit 1

quick=0
case ${1:-} in
  --quick) quick=1 ;;
  "") ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac

bash scripts/setup.sh || exit 1

jobs=$(nproc)
# Real-time tests mostly wait on sound clocks, not on a CPU: more run at
# once than there are CPUs (8 on two, at most 32). Under a sanitizer the
# program runs several times slower and keeps a CPU busy: one a CPU.
realtime_jobs=$((jobs * 4 < 8 ? 8 : jobs * 4 > 32 ? 32 : jobs * 4))
sanitizer_jobs=$((jobs < 2 ? 2 : jobs))
launcher=()
if command -v ccache >/dev/null; then
  export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=true
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
build() {  # dir, target, extra cmake args...
  local dir=$1 target=$2
  shift 2
  mkdir -p "$dir"
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" "$@" \
    >"$dir/configure.log" 2>&1 || { cat "$dir/configure.log"; return 1; }
  cmake --build "$dir" -j "$jobs" --target "$target"
}

passed=0
failed=0
status=0
count() {  # ctest log
  local line
  line=$(grep -E "tests passed, [0-9]+ tests failed out of [0-9]+" "$1" | tail -1)
  [[ -n $line ]] || { status=1; failed=$((failed + 1)); return 0; }
  local total fails
  total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$line")
  fails=$(sed -E 's/.*tests passed, ([0-9]+) tests failed.*/\1/' <<<"$line")
  passed=$((passed + total - fails))
  failed=$((failed + fails))
}
# One ctest run, its output shown as it comes and kept in LOG.
run_ctest() {  # log, command (ctest, or env ... ctest) and its arguments...
  local log=$1
  shift
  "$@" --output-on-failure 2>&1 | tee "$log"
  [[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
  count "$log"
}

build build all || exit 1
if ((quick)); then
  echo "== Normal build: core, dialog, command-line and document tests"
  run_ctest build/ctest-quick.log ctest --test-dir build -L '^(core|ui|cli|docs)$' -j "$jobs"
  echo "tests: $passed passed, $failed failed"
  exit $status
fi
# A sanitizer build builds what its runs take (tests_tsan, tests_asan:
# cmake/Tests.cmake), not the benchmarks and the tests it does not run.
build build-tsan tests_tsan -DORVENDA_SANITIZE_THREAD=ON || exit 1
build build-asan tests_asan -DORVENDA_SANITIZE_ADDRESS=ON || exit 1

# Every ThreadSanitizer report goes to a file: the end-to-end tests see the
# real program's windows, files and exit status, not its stderr. Any such
# file fails the run, whatever the tests said, and is shown at its end. No
# sleep at the exit: TSan waits a second there while another thread lives,
# and a device given up on a frozen server leaves its thread in the server
# by design.
tsan_reports=$PWD/build-tsan/tsan-reports
rm -rf "$tsan_reports" && mkdir -p "$tsan_reports"
tsan_env=(TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 atexit_sleep_ms=0 log_path=$tsan_reports/report suppressions=$PWD/tests/sanitizers/tsan.supp")
asan_env=(ASAN_OPTIONS="detect_leaks=1 abort_on_error=0"
  LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp print_suppressions=0"
  UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1")

echo "== Phase 1: the tests that keep a CPU busy"
echo "== Normal build: core, dialog, command-line and package tests"
run_ctest build/ctest-cpu.log ctest --test-dir build -LE '^realtime$' -j "$jobs"
# Without the right to real time, as on a desktop without RealtimeKit
# (the mechanism of tests/stacks/on-stack.sh): a dialog test's wake-up
# watch is a real-time thread, and beside full load one such test was
# killed with no output, as at the real-time CPU bound below. The tests of
# real-time scheduling itself then run on their own, with the right.
no_realtime=(env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus prlimit --rtprio=0:0)
if ((EUID == 0)); then
  no_realtime=(env DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent/bus
    setpriv --bounding-set=-sys_nice --inh-caps=-sys_nice prlimit --rtprio=0:0)
fi
echo "== ThreadSanitizer build"
run_ctest build-tsan/ctest-cpu.log env "${tsan_env[@]}" "${no_realtime[@]}" ctest \
  --test-dir build-tsan -L '^tsan$' -LE '^realtime$' -E '^Realtime\.' -j "$jobs"
run_ctest build-tsan/ctest-rt.log env "${tsan_env[@]}" ctest --test-dir build-tsan -L '^tsan$' \
  -LE '^realtime$' -R '^Realtime\.' -j "$jobs"
echo "== AddressSanitizer/UBSan build"
run_ctest build-asan/ctest-cpu.log env "${asan_env[@]}" ctest --test-dir build-asan -L '^asan$' \
  -LE '^realtime$' -j "$jobs"

echo "== Phase 2: the real-time tests, $realtime_jobs at a time ($sanitizer_jobs under a sanitizer)"
retry=(--repeat until-pass:3 -j "$realtime_jobs")
sanitizer_retry=(--repeat until-pass:3 -j "$sanitizer_jobs")
echo "== Normal build: every real-time test but the truth checks"
run_ctest build/ctest-realtime.log ctest --test-dir build -L '^realtime$' -LE '^truth$' "${retry[@]}"
# The truth checks hold the program's stamps to the test card's own clock,
# each on a card of its own: side by side with each other only, beside no
# test that starts servers, displays and programs, and no more at once than
# there are CPUs, since each keeps real-time threads of its own on one (on
# two cores, eight at once failed three of eight first runs: the checks'
# own threads kept each other's waiting).
echo "== Normal build: the truth checks on the test card"
run_ctest build/ctest-truth.log ctest --test-dir build -L '^truth$' --repeat until-pass:3 -j "$jobs"
# ThreadSanitizer's real-time runs on PulseAudio go without real-time
# scheduling (tests/stacks/on-stack.sh, ORVENDA_TEST_NO_REALTIME), as on a
# desktop without RealtimeKit: libpulse's main-loop lock inherits
# priority, so a thread that holds it while a real-time thread waits runs
# at real time too, and TSan may spend a second there symbolizing a
# libpulse report it then suppresses: past the program's own bound on
# real-time CPU (RLIMIT_RTTIME, 200 ms), at which the kernel kills the
# process (on two cores, three runs of three). The other stacks keep real
# time: their TSan runs with it passed on two cores and beside full load,
# and PipeWire's stream tests at normal priority under full load count
# the xruns they then have.
echo "== ThreadSanitizer build: the contract on every stack setup, a whole run on each stack"
run_ctest build-tsan/ctest-realtime.log env "${tsan_env[@]}" ORVENDA_TEST_NO_REALTIME=pulse \
  ctest --test-dir build-tsan -L '^realtime$' -L '^tsan$' "${sanitizer_retry[@]}"
echo "== AddressSanitizer/UBSan build: the contract, the test card's plugin, a whole run on each stack"
run_ctest build-asan/ctest-realtime.log env "${asan_env[@]}" ctest --test-dir build-asan \
  -L '^realtime$' -L '^asan$' "${sanitizer_retry[@]}"

if compgen -G "$tsan_reports/report.*" >/dev/null; then
  cat "$tsan_reports"/report.*
  echo "ThreadSanitizer reported (above)"
  status=1
  failed=$((failed + 1))
fi

echo "tests: $passed passed, $failed failed"
exit $status
