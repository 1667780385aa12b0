#!/usr/bin/env bash
# Checks the Mac build's first steps as a new machine takes them, without
# its compilers: every pinned source fetched into an empty cache, checked
# against its SHA-256, unpacked and its tree checked, by the build script's
# own --fetch-only. The archive is a local folder laid out like Debian's
# pool and made of the tarballs this machine's cache already holds, so no
# network is needed. A progress line captured into a path, a wrong path or
# a missing tool fails here, not on the next new machine.
set -euo pipefail
cd "$(dirname "$0")/.."
cache=${ZK_MACOS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarnik-macos}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The pinned sources, as the build script lists them: name|version|path|sum.
entries=$(sed -n 's/^  "\([a-z0-9]*|[^"|]*|[^"|]*|[0-9a-f]*\)"$/\1/p' scripts/macos-build.sh)
[[ -n $entries ]] || { echo "macos-fetch-check: no pinned sources found in scripts/macos-build.sh" >&2; exit 1; }
while IFS='|' read -r name version path sum; do
  tarball=$cache/src/$(basename "$path")
  if [[ ! -f $tarball ]]; then
    echo "macos-fetch-check: $tarball is missing; scripts/macos-build.sh fetches it" >&2
    exit 1
  fi
  mkdir -p "$work/pool/$(dirname "$path")"
  ln -s "$tarball" "$work/pool/$path"
done <<<"$entries"

ZK_MACOS_CACHE="$work/cache" ZK_MACOS_POOL="file://$work/pool" \
  scripts/macos-build.sh --fetch-only
echo "macos-fetch-check: $(wc -l <<<"$entries") sources fetched, unpacked and checked from an empty cache"
