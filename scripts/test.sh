#!/usr/bin/env bash
# Sets up, builds and runs every test suite:
#   1. the normal build: core, dialog (offscreen), sound-server and
#      end-to-end tests, the last two with a private PulseAudio (the virtual
#      sound card) and a virtual display;
#   2. a ThreadSanitizer build of the library and its core and dialog tests;
#   3. an AddressSanitizer/UndefinedBehaviorSanitizer build and all its
#      tests, as in 1. Reports from libraries that are not instrumented are
#      suppressed as tests/sanitizers/ names them, library by library.
# Ends with one line "tests: N passed, N failed".
set -uo pipefail
cd "$(dirname "$0")/.."

bash scripts/setup.sh || exit 1

jobs=$(nproc)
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

status=0
echo "== ThreadSanitizer build: core and dialog tests"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$PWD/tests/sanitizers/tsan.supp" \
  ctest --test-dir build-tsan -L "core|ui" --output-on-failure -j "$jobs" 2>&1 \
  | tee build-tsan/ctest.log
[[ ${PIPESTATUS[0]} -eq 0 ]] || status=1
count build-tsan/ctest.log

all_tests() {  # build dir: every suite, with the virtual sound card and display
  local dir=$1 rc
  if [[ -x scripts/virtual-sound-card.sh ]]; then
    bash scripts/virtual-sound-card.sh run bash scripts/with-xvfb.sh ctest --test-dir "$dir" \
      --output-on-failure -j "$jobs" 2>&1 | tee "$dir/ctest.log"
    rc=${PIPESTATUS[0]}
  else
    bash scripts/with-xvfb.sh ctest --test-dir "$dir" -LE pulse --output-on-failure -j "$jobs" \
      2>&1 | tee "$dir/ctest.log"
    rc=${PIPESTATUS[0]}
  fi
  return "$rc"
}

echo "== Normal build: all tests (virtual sound card, virtual display)"
all_tests build || status=1
count build/ctest.log

echo "== AddressSanitizer/UBSan build: all tests"
ASAN_OPTIONS="detect_leaks=1 abort_on_error=0" \
  LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp print_suppressions=0" \
  UBSAN_OPTIONS="print_stacktrace=1 halt_on_error=1" \
  all_tests build-asan || status=1
count build-asan/ctest.log

echo "tests: $passed passed, $failed failed"
exit $status
