#!/usr/bin/env bash
# The naming check: clang-tidy's identifier naming (the rule in .clang-tidy)
# over every file of this checkout that the build at $1 compiles, and the
# headers they include from it. Any name the rule does not allow fails it.
# Run by the test preset's naming test.
set -euo pipefail

build=$(cd "${1:?usage: naming-check.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)
tidy=$(command -v run-clang-tidy || command -v run-clang-tidy-14)

# Headers are seen at their links in the libraries' include roots.
if ! "$tidy" -p "$build" -j "$jobs" -quiet \
    -extra-arg=-Wno-unknown-warning-option \
    -header-filter="$root/(apps|common|platform|contract|tools|tests|bench)/|$build/include/" \
    "^$root/(apps|common|platform|contract|tools|tests(?!/include-roots/)|bench)/" \
    >"$build/naming-check.log" 2>&1; then
  grep -E "warning:|error:" "$build/naming-check.log" | sort -u || true
  echo "naming-check: names the rule in .clang-tidy does not allow (see $build/naming-check.log)"
  exit 1
fi
echo "naming-check: every name follows the rule"
