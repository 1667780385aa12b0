#!/usr/bin/env bash
# The README's own sequence on this checkout: scripts/demo.sh, then
# `cmake --install build --prefix DIR` into a temporary folder; fails unless
# the whole set is there (the program, zk, the manual page under both names
# and the completions for bash, zsh and fish) and the installed zk runs.
set -euo pipefail
cd "$(dirname "$0")/.."
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
scripts/demo.sh >/dev/null
cmake --install build --prefix "$prefix" >/dev/null
missing=0
for f in bin/zarnik bin/zk share/man/man1/zarnik.1 share/man/man1/zk.1 \
    share/bash-completion/completions/zarnik share/bash-completion/completions/zk \
    share/zsh/site-functions/_zarnik share/fish/vendor_completions.d/zarnik.fish \
    share/fish/vendor_completions.d/zk.fish; do
  [[ -e "$prefix/$f" ]] || { echo "install-check: missing $f" >&2; missing=1; }
done
"$prefix/bin/zk" version >/dev/null || { echo "install-check: the installed zk does not run" >&2; missing=1; }
((missing == 0)) && echo "install-check: the README's build and install give the whole set"
exit "$missing"
