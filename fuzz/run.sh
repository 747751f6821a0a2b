#!/usr/bin/env bash
# Runs a fuzz target, or all of them one after the other, for a given time each.
#   fuzz/run.sh TARGET SECONDS [libFuzzer options]   e.g. fuzz/run.sh receive_path 600
#   fuzz/run.sh all SECONDS
# Targets: receive_path constants_files relay_settings archive_day start_settings range_rows.
# Builds in build/fuzz with clang (installing it when missing). Each target starts from its
# fixtures in tests/fixtures/fuzz/TARGET and keeps what it learns in build/fuzz/corpus/TARGET;
# an input that breaks the program lands in build/fuzz/artifacts/TARGET/. Every run adds a line
# with its executions to build/fuzz/runs.log. Inputs are at most 4096 bytes (VT2M_FUZZ_MAX_LEN).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
cd "$here"

targets=(receive_path constants_files relay_settings archive_day start_settings range_rows)
if [ $# -lt 2 ]; then
  sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'
  exit 2
fi
target="$1"
seconds="$2"
shift 2

./scripts/install-deps.sh --fuzz
build="$here/build/fuzz"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DVT2M_FUZZ=ON \
  -DBUILD_TESTING=OFF "${launcher[@]}" >/dev/null

if [ "$target" = all ]; then
  run_targets=("${targets[@]}")
else
  run_targets=("$target")
fi
cmake --build "$build" -j"$(nproc)" --target "${run_targets[@]/#/fuzz_}"

export QT_QPA_PLATFORM=offscreen
export ASAN_OPTIONS="detect_leaks=1:halt_on_error=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export LSAN_OPTIONS="suppressions=$here/tests/sanitizers/lsan.supp:print_suppressions=0"
for t in "${run_targets[@]}"; do
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t/"
  mkdir -p "$corpus" "$artifacts"
  log="$build/logs/$t-$(date +%Y%m%d-%H%M%S).log"
  mkdir -p "$(dirname "$log")"
  echo "fuzzing $t for $seconds s (log: $log)"
  status=0
  # A hang is a fault too: no input may take more than 25 s.
  nice -n 19 "$build/fuzz/fuzz_$t" "$corpus" "$here/tests/fixtures/fuzz/$t" -max_total_time="$seconds" \
    -timeout=25 -max_len="${VT2M_FUZZ_MAX_LEN:-4096}" -print_final_stats=1 -artifact_prefix="$artifacts" "$@" >"$log" 2>&1 || status=$?
  executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  echo "$(date -Iseconds) $t ${seconds}s executions=${executions:-?} exit=$status" | tee -a "$build/runs.log"
  if [ $status -ne 0 ]; then
    grep -E "ERROR|SUMMARY|fuzz:|Test unit written" "$log" | head -20 >&2 || true
    exit $status
  fi
done
