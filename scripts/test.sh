#!/usr/bin/env bash
# Installs what is missing, builds the test configuration (AddressSanitizer
# and UndefinedBehaviorSanitizer, warnings as errors) and runs every test.
# The tests run inside a private D-Bus session with a fresh, unlocked
# Secret Service, a temporary HOME and temporary data folders, so nothing
# touches the real key ring or home folder.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

# The development server that the sync and upload tests talk to, on the
# official Connect and tus server packages, at the versions locked in
# package-lock.json, with its message code generated from contract/.
(
  cd tools/dev-server
  [[ -d node_modules/@connectrpc/connect-node ]] || npm ci --no-audit --no-fund
  mkdir -p gen
  npm run --silent generate
)

jobs=$(nproc 2>/dev/null || echo 2)
# ZK_CMAKE_ARGS: more settings for this configuration (the macOS workflow
# passes -DZK_SIGN_SHORTCUT=OFF).
cmake --preset test ${ZK_CMAKE_ARGS:-} >/dev/null
cmake --build build-test -j"$jobs"

# The Mac build's dependency cache lives in the user's own cache folder,
# kept between runs, whatever HOME the tests get below.
export ZK_MACOS_CACHE="${ZK_MACOS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/zarnik-macos}"

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/home" "$scratch/data" "$scratch/runtime"
chmod 700 "$scratch/runtime"
export HOME="$scratch/home" XDG_DATA_HOME="$scratch/data" \
  XDG_RUNTIME_DIR="$scratch/runtime" XDG_CONFIG_HOME="$scratch/home/.config"

if [[ "$(uname -s)" == "Darwin" ]]; then
  # A throwaway keychain, made the default for this run only, so the tests'
  # secret never reaches the login keychain; the old default comes back at
  # the end whatever happens.
  keychain="$scratch/zarnik-test.keychain-db"
  # Reads search the whole list, so the list holds only it as well.
  old_default=$(security default-keychain -d user | tr -d ' "')
  old_list=$(security list-keychains -d user | tr -d '"' | xargs)
  security create-keychain -p pw "$keychain"
  security unlock-keychain -p pw "$keychain"
  trap 'security list-keychains -d user -s $old_list
        security default-keychain -d user -s "$old_default"
        security delete-keychain "$keychain" || true
        rm -rf "$scratch"' EXIT
  security list-keychains -d user -s "$keychain"
  security default-keychain -d user -s "$keychain"
  ZK_TEST_SECRET_SERVICE=1 ctest --test-dir build-test --output-on-failure \
    -j"$jobs" --timeout 300
else
  dbus-run-session -- bash -c '
    printf pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
    ZK_TEST_SECRET_SERVICE=1 ctest --test-dir build-test --output-on-failure \
      -j"$1" --timeout 300
  ' _ "$jobs"
  # The README's build and install sequence, into a temporary prefix.
  scripts/install-check.sh
  # Each fuzz target for a short fixed time on its seed corpus.
  scripts/fuzz.sh 15
  # The macOS portability gate: every source compiled for macOS on both
  # architectures with clang, libc++ and Darwin's headers.
  scripts/macos-gate.sh
  # The Mac program itself, linked for both and checked (its dependencies
  # are built once and kept in ~/.cache/zarnik-macos).
  scripts/macos-build.sh
  # What a new machine does first: every pinned source fetched into an
  # empty cache and unpacked (from the tarballs the cache now holds).
  scripts/macos-fetch-check.sh
fi
