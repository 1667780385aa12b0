#!/usr/bin/env bash
# Builds a release for macOS, on a Mac: one universal program (arm64 and
# x86_64) that links nothing outside macOS itself, with the signed send
# shortcut embedded; signed with a Developer ID and notarized when the
# credentials are given; the installer package; and the release.json that
# `zarnik update` reads.
#
#   scripts/release-macos.sh --version 0.2.14 --download-address https://… [--out DIR]
#   scripts/release-macos.sh --release-json PKG --version 0.2.14 [--out DIR]
#
# The second form only writes release.json for a package already built.
#
# The environment:
#   ZK_DEPS_ARM64, ZK_DEPS_X86_64  prefixes holding static archives (.a) of
#       SQLite, OpenSSL's libcrypto, ICU, Abseil and protobuf for each
#       architecture; by default scripts/macos-build.sh builds them, with
#       Apple's clang, by the same recipe and from the same pinned sources
#       as on Linux, into its cache.
#   ZK_SIGN_IDENTITY       "Developer ID Application: …" for the program
#   ZK_INSTALLER_IDENTITY  "Developer ID Installer: …" for the package
#   ZK_NOTARY_PROFILE      a notarytool keychain profile; notarizes and
#                          staples the package
#   OTOOL, LIPO            the tools, when not the system's
#   ZK_CHECK_LINKS_ONLY    a program: only check that it links nothing
#                          outside macOS (how the check is tested)
set -euo pipefail
cd "$(dirname "$0")/.."

readonly pkg_id=com.quendrovik.zarnik
die() { echo "release-macos: $*" >&2; exit 2; }

version="" address="" out="build/release" json_only=""
while (($#)); do
  case $1 in
    --version) version=${2:-}; shift 2 || die "--version needs a value" ;;
    --download-address) address=${2:-}; shift 2 || die "--download-address needs a value" ;;
    --out) out=${2:-}; shift 2 || die "--out needs a value" ;;
    --release-json) json_only=${2:-}; shift 2 || die "--release-json needs a value" ;;
    *) die "unknown argument: $1" ;;
  esac
done
[[ $version =~ ^[0-9]+\.[0-9]+\.[0-9]+$ ]] || die "--version must be such as 0.2.14, got '$version'"
program_version=$(sed -n 's/^project(zarnik VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[[ $version == "$program_version" ]] ||
  die "--version $version is not the program's own version $program_version (CMakeLists.txt)"

# release.json: what update checks the download against.
write_release_json() {
  local pkg=$1 bytes sha
  [[ -f $pkg ]] || die "no package at $pkg"
  bytes=$(wc -c <"$pkg" | tr -d ' ')
  sha=$( (shasum -a 256 "$pkg" 2>/dev/null || sha256sum "$pkg") | cut -d' ' -f1)
  mkdir -p "$out"
  printf '{"version":"%s","file":"%s","bytes":%s,"sha256":"%s"}\n' \
    "$version" "$(basename "$pkg")" "$bytes" "$sha" >"$out/release.json.part"
  mv "$out/release.json.part" "$out/release.json"
  echo "wrote $out/release.json"
}

# Every library the program loads must be macOS's own.
check_links() {
  local bin=$1 bad
  bad=$("${OTOOL:-otool}" -L "$bin" | tail -n +2 | awk '{print $1}' |
        grep -v -e '^/usr/lib/' -e '^/System/' || true)
  if [[ -n $bad ]]; then
    echo "release-macos: $bin links libraries outside macOS:" >&2
    echo "$bad" | sed 's/^/  /' >&2
    exit 1
  fi
}

if [[ -n $json_only ]]; then
  write_release_json "$json_only"
  exit 0
fi
[[ $address =~ ^https://[^[:space:]]+$ ]] || die "--download-address must be an https address, got '$address'"
[[ -n ${ZK_CHECK_LINKS_ONLY:-} ]] && { check_links "$ZK_CHECK_LINKS_ONLY"; exit 0; }
[[ "$(uname -s)" == Darwin ]] || die "the release is built on a Mac"

work="$out/work"
rm -rf "$work"
mkdir -p "$work"
if [[ -z ${ZK_DEPS_ARM64:-} || -z ${ZK_DEPS_X86_64:-} ]]; then
  deps=$(scripts/macos-build.sh --deps-only | tail -2)
  ZK_DEPS_X86_64=${ZK_DEPS_X86_64:-$(awk '$1 == "x86_64" {print $2}' <<<"$deps")}
  ZK_DEPS_ARM64=${ZK_DEPS_ARM64:-$(awk '$1 == "aarch64" {print $2}' <<<"$deps")}
fi
for arch in arm64 x86_64; do
  prefix=$ZK_DEPS_ARM64
  [[ $arch == x86_64 ]] && prefix=$ZK_DEPS_X86_64
  cmake -S . -B "$work/build-$arch" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_OSX_ARCHITECTURES="$arch" -DCMAKE_OSX_DEPLOYMENT_TARGET=12.0 \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_ROOT_PATH="$prefix" \
    -DZK_STATIC_DEPS=ON -DZK_TESTS=OFF -DZK_SIGN_SHORTCUT=ON -DBREW=BREW-NOTFOUND \
    -DProtobuf_LIBRARY="$prefix/lib/libprotobuf-lite.a" -DProtobuf_INCLUDE_DIR="$prefix/include" \
    -DCMAKE_CXX_FLAGS="-isystem $prefix/include"
  cmake --build "$work/build-$arch" -j"$(sysctl -n hw.ncpu)" --target zarnik zk_docs
done
"${LIPO:-lipo}" -create -output "$work/zarnik" "$work/build-arm64/zarnik" "$work/build-x86_64/zarnik"
check_links "$work/zarnik"
"$work/zarnik" version | grep -qx "zarnik $version" || die "the built program does not say zarnik $version"

if [[ -n ${ZK_SIGN_IDENTITY:-} ]]; then
  codesign --force --options runtime --timestamp --sign "$ZK_SIGN_IDENTITY" "$work/zarnik"
else
  echo "release-macos: ZK_SIGN_IDENTITY not set: the program is not signed"
fi

# The payload: the same set `cmake --install` puts in place, under /usr/local,
# and the download address where the installer leaves it for update.
root="$work/root/usr/local"
docs="$work/build-arm64"
install -d "$root/bin" "$root/share/zarnik" "$root/share/man/man1" \
  "$root/share/bash-completion/completions" "$root/share/zsh/site-functions" \
  "$root/share/fish/vendor_completions.d"
install -m 0755 "$work/zarnik" "$root/bin/zarnik"
ln -s zarnik "$root/bin/zk"
install -m 0644 "$docs/man/zarnik.1" "$root/share/man/man1/zarnik.1"
ln -s zarnik.1 "$root/share/man/man1/zk.1"
install -m 0644 "$docs/completions/zarnik.bash" "$root/share/bash-completion/completions/zarnik"
ln -s zarnik "$root/share/bash-completion/completions/zk"
install -m 0644 "$docs/completions/_zarnik" "$root/share/zsh/site-functions/_zarnik"
install -m 0644 "$docs/completions/zarnik.fish" "$root/share/fish/vendor_completions.d/zarnik.fish"
ln -s zarnik.fish "$root/share/fish/vendor_completions.d/zk.fish"
printf 'ZARNIK_DOWNLOAD_ADDRESS="%s"\n' "$address" >"$root/share/zarnik/installer-defaults.env"

component="$work/zarnik-component.pkg"
pkgbuild --root "$work/root" --identifier "$pkg_id" --version "$version" \
  --install-location / "$component"
pkg="$out/zarnik-$version.pkg"
sign=()
if [[ -n ${ZK_INSTALLER_IDENTITY:-} ]]; then
  sign=(--sign "$ZK_INSTALLER_IDENTITY")
else
  echo "release-macos: ZK_INSTALLER_IDENTITY not set: the package is not signed"
fi
productbuild --package "$component" "${sign[@]}" "$pkg"
if [[ -n ${ZK_NOTARY_PROFILE:-} ]]; then
  xcrun notarytool submit "$pkg" --keychain-profile "$ZK_NOTARY_PROFILE" --wait
  xcrun stapler staple "$pkg"
else
  echo "release-macos: ZK_NOTARY_PROFILE not set: the package is not notarized"
fi
write_release_json "$pkg"
