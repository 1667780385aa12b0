#!/usr/bin/env bash
# The include cleaner: include-what-you-use over every file of this
# checkout that the build at $1 compiles (its compile_commands.json). It
# fails when a file includes one of this checkout's own headers that it does
# not use; what to add and the standard library's headers are left to
# judgement (its suggestions there differ between libraries' versions).
# Run by the test preset's include-cleaner test.
set -euo pipefail

build=$(cd "${1:?usage: include-cleaner.sh BUILD_DIR}" && pwd)
root=$(cd "$(dirname "$0")/.." && pwd)
jobs=$(nproc 2>/dev/null || echo 2)

# Only this checkout's sources; generated code is not ours to clean.
mapfile -t files < <(grep -o '"file": "[^"]*"' "$build/compile_commands.json" |
  sed 's/"file": "//; s/"$//' | grep "^$root/" | grep -v "^$build/" | sort -u)

report=$(iwyu_tool -j "$jobs" -p "$build" "${files[@]}" -- \
  -Xiwyu --mapping_file=/usr/share/include-what-you-use/gcc.libc.imp \
  -Xiwyu --no_fwd_decls -Wno-unknown-warning-option 2>&1 || true)

# "<file> should remove these lines:" then "- #include "x/y.h"  // lines N-N";
# a header is reported at its link in a library's include root.
unused=$(awk -v root="$root/" -v build="$build/" '
  / should remove these lines:$/ { file = $1; next }
  /^$/ { file = "" }
  file != "" && /^- #include "/ {
    sub(build "include/[^/]*/", "", file)
    sub(root, "", file)
    if (file !~ /^\//) print file ": " $2 " " $3 " is not used"
  }' <<<"$report" | sort -u)

if [[ -n "$unused" ]]; then
  echo "$unused"
  echo "include-cleaner: remove these includes (or include what is used instead)"
  exit 1
fi
echo "include-cleaner: every include of this checkout's headers is used"
