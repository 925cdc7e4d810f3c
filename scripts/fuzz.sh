#!/usr/bin/env bash
# Builds the fuzz targets of the parsers with clang into build-fuzz/ and runs each one briefly
# (FUZZ_SECONDS, 30 unless set) on a copy of its seeds in fuzz/corpus/<name>/, so that the run
# never writes into the repository. Fails when a target crashes, leaks, trips a sanitizer or
# hangs; the input that did it is kept in the folder the script names. Arguments: the targets
# to run (without "fuzz_"), all of them without arguments.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
scripts/setup.sh

seconds=${FUZZ_SECONDS:-30}
jobs=${OSTREL_JOBS:-$(nproc)}
werror=OFF
[ "${CI:-}" = "true" ] && werror=ON
launcher=()
command -v ccache >/dev/null &&
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DOSTREL_FUZZ=ON -DOSTREL_BUILD_TESTS=OFF \
  -DOSTREL_BUILD_BENCHMARKS=OFF -DOSTREL_WERROR=$werror "${launcher[@]}" >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_targets

export ASAN_OPTIONS="halt_on_error=1:print_stacktrace=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:report_error_type=1"
export LSAN_OPTIONS="suppressions=$root/tests/sanitizer/lsan.supp:print_suppressions=0"
export QT_QPA_PLATFORM=offscreen

targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/fuzz_*.cpp; do
    name=$(basename "$source" .cpp)
    targets+=("${name#fuzz_}")
  done
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/ostrel-fuzz.XXXXXX")
failed=()
for name in "${targets[@]}"; do
  corpus="$work/$name/corpus"
  artifacts="$work/$name/found/"
  mkdir -p "$corpus" "$artifacts"
  [ -d "fuzz/corpus/$name" ] && cp -r "fuzz/corpus/$name/." "$corpus/"
  echo "== fuzz_$name: $seconds s on $(find "$corpus" -type f | wc -l) seeds"
  # A hang counts as a fault: no input may take longer than -timeout seconds.
  if ! "build-fuzz/fuzz/fuzz_$name" "$corpus" -max_total_time="$seconds" -timeout=25 \
      -rss_limit_mb=4096 -max_len=8192 -print_final_stats=1 -artifact_prefix="$artifacts" \
      >"$work/$name/log" 2>&1; then
    tail -n 60 "$work/$name/log" >&2
    echo "fuzz_$name failed; its input is in $artifacts" >&2
    failed+=("$name")
  else
    grep -E "^stat::(number_of_executed_units|new_units_added)" "$work/$name/log" || true
  fi
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "Fuzz targets that failed: ${failed[*]} (inputs and logs kept in $work)" >&2
  exit 1
fi
rm -rf "$work"
echo "All ${#targets[@]} fuzz targets ran ${seconds} s each without a fault."
