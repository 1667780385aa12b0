#!/usr/bin/env bash
# Installs what is missing, builds the release program with its manual page
# and completions (so `cmake --install build` then installs the whole set),
# and runs the main job (who is waiting, what is new, reading a chat) on a
# bundled example store, so the program can be seen working on a machine
# without WhatsApp.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh

jobs=$(nproc 2>/dev/null || echo 2)
cmake --preset release >/dev/null
cmake --build build -j"$jobs" --target zarnik make-example-store zk_docs

example="build/example-store"
if [[ ! -f "$example/ChatStorage.sqlite" ]]; then
  build/make-example-store "$example" --chats 60 --messages 3000 --seed 7
fi
export ZARNIK_WHATSAPP_STORE="$PWD/$example/ChatStorage.sqlite"
export ZARNIK_TIME_ZONE="${ZARNIK_TIME_ZONE:-Asia/Jerusalem}"

run() {
  echo
  echo "\$ zk $*"
  build/zk "$@"
}
run wp waiting
run wp new
run wp read "Dana" --limit 8
