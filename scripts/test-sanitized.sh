#!/usr/bin/env bash
# Builds everything with AddressSanitizer and UndefinedBehaviorSanitizer into build-asan/ (tests
# included, benchmarks not) and runs every test there. Any report of the sanitizers ends the test
# that caused it with a failure. The remote-mode tests run against a private Firebird server, as
# in scripts/test.sh; under CI they must not be skipped. OSTREL_JOBS sets the number of parallel
# jobs (all cores unless set).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

# Qt and the Firebird client are not instrumented: tests/sanitizer/lsan.supp names the leaks of
# theirs that LeakSanitizer sees, each with its reason.
export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1:check_initialization_order=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"

werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S . -B build-asan -G Ninja -DOSTREL_SANITIZE=ON -DOSTREL_BUILD_TESTS=ON \
  -DOSTREL_BUILD_BENCHMARKS=OFF -DOSTREL_WERROR=$werror "${launcher[@]}" >/dev/null
jobs=${OSTREL_JOBS:-$(nproc)}
cmake --build build-asan -j"$jobs"

source scripts/fbserver.sh
trap fbserver_stop EXIT
trap 'exit 130' INT TERM HUP
fbserver_start_for_tests || exit 1
cd build-asan
# Tests that run without leak detection; every other check stays on for them.
# - The tests whose exceptions pass through Qt's event delivery (one throws on purpose, two click
#   on while the killed or frozen server's errors reach the error boundary): Qt, built without
#   cleanup for exceptions, loses the event's objects on the way, and LeakSanitizer reports them
#   with stacks that end inside Qt.
# - The read-outs that store in tests/ambulatory/test_readout.cpp: LeakSanitizer's own thread
#   tracer crashes (signal 11) when it stops the program's threads at the end of these programs,
#   so their leak check never gets to run.
no_leak_check='^(OstrelApplication\.ExceptionInASlotOfAClickedButtonIsReported|ConnectionLossRemote\.(KilledServerIsReportedOnceAndTheProgramClosesInOrder|FrozenServerEndsTheRequestAfterTheTimeoutAndTheProgramGoesOn)|CommandSets/ReadOut\.(StoresOnePeriodWithItsReadingsNightFlagsAndRemarks|ClearsAndReprogramsWithPatientZeroAfterTheStoreWhenAsked)/.*)$'
status=0
if ! ctest --output-on-failure -j"$jobs" --timeout 1200 -E "$no_leak_check"; then
  # LeakSanitizer's own tracer crashes now and then (signal 11) while it stops a test program's
  # threads at its end, after the program's tests passed, more often on a loaded machine: the leak
  # check never ran. Those tests run again without leak detection; any other failure fails.
  if crashed=$(python3 "$root/scripts/lsan-tracer-crashes.py" Testing/Temporary/LastTest.log \
    Testing/Temporary/LastTestsFailed.log) && [ -n "$crashed" ]; then
    echo "LeakSanitizer's tracer crashed at the end of these tests; they run again without it:"
    echo "$crashed"
    ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure -j"$jobs" \
      --timeout 1200 -R "$crashed" --no-tests=error || status=1
  else
    status=1
  fi
fi
ASAN_OPTIONS="$ASAN_OPTIONS:detect_leaks=0" ctest --output-on-failure -j"$jobs" --timeout 1200 \
  -R "$no_leak_check" --no-tests=error || status=1
exit $status
