#!/usr/bin/env bash
# Builds the libFuzzer targets (clang, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each on its seed corpus
# in tests/fuzz/corpus for the given number of seconds (default 15), one
# after the other. New inputs go to a scratch copy, never into the
# repository; an input that fails is kept in build-fuzz/crashes/<target>/
# and fails the run. A longer run: scripts/fuzz.sh 600
# Only some targets: scripts/fuzz.sh 60 release tus_answer
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-15}
shift || true

cmake --preset fuzz >/dev/null
cmake --build build-fuzz --target zk_fuzz -j"$(nproc 2>/dev/null || echo 2)"

targets=("$@")
if [[ ${#targets[@]} -eq 0 ]]; then
  for dir in tests/fuzz/corpus/*/; do targets+=("$(basename "$dir")"); done
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failed=0
for t in "${targets[@]}"; do
  mkdir -p "$scratch/$t" "build-fuzz/crashes/$t"
  log="$scratch/$t.log"
  if build-fuzz/tests/fuzz/fuzz_"$t" -max_total_time="$seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 \
      -artifact_prefix="build-fuzz/crashes/$t/" \
      "$scratch/$t" "tests/fuzz/corpus/$t" >"$log" 2>&1; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
    printf 'fuzz %-15s %10s executions in %ss, no fault\n' "$t" "$runs" "$seconds"
  else
    failed=1
    printf 'fuzz %-15s FAILED:\n' "$t"
    grep -E 'ERROR|check failed|runtime error|SUMMARY|artifact' "$log" | head -20
    echo "  the input is kept in build-fuzz/crashes/$t/"
  fi
done
exit $failed
