#!/usr/bin/env bash
# Installs what zarnik needs to build and test, from Debian's packages (or
# Homebrew on macOS). Does nothing when everything is already there.
set -euo pipefail

if [[ "$(uname -s)" == "Darwin" ]]; then
  pkgs=(cmake pkg-config sqlite protobuf curl openssl@3 nlohmann-json icu4c
        abseil libphonenumber googletest cpp-httplib node hyperfine mandoc)
  missing=()
  for p in "${pkgs[@]}"; do
    brew list --versions "$p" >/dev/null 2>&1 || missing+=("$p")
  done
  if ((${#missing[@]})); then brew install "${missing[@]}"; fi
  exit 0
fi

pkgs=(g++ cmake make pkg-config clang-format
      libsqlite3-dev sqlite3 libprotobuf-dev protobuf-compiler
      libcurl4-openssl-dev libssl-dev nlohmann-json3-dev libicu-dev libabsl-dev
      libsecret-1-dev libphonenumber-dev zlib1g-dev libgtest-dev libgmock-dev libcpp-httplib-dev
      dbus dbus-daemon gnome-keyring hyperfine nodejs npm tzdata
      bash-completion zsh fish mandoc clang libclang-rt-14-dev
      llvm-14 ninja-build tcl curl xz-utils iwyu clang-tidy)
missing=()
for p in "${pkgs[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
# Node.js may come from elsewhere than Debian; any node and npm will do.
if command -v node >/dev/null && command -v npm >/dev/null; then
  filtered=()
  for p in "${missing[@]}"; do
    [[ "$p" == nodejs || "$p" == npm ]] || filtered+=("$p")
  done
  missing=("${filtered[@]+"${filtered[@]}"}")
fi
if ((${#missing[@]})); then
  sudo=""
  [[ "$(id -u)" == 0 ]] || sudo="sudo"
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
