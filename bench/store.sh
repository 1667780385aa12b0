#!/usr/bin/env bash
# Times, in the program's own process, the store statements that run many
# times per command: `wp send`'s confirmation look and sync pages, on the
# same generated store as bench/listing.sh. Prints one table of medians.
#
#   bench/store.sh [--chats N] [--messages N]
set -euo pipefail
cd "$(dirname "$0")/.."
chats=3000 messages=1000000
while (($#)); do
  case "$1" in
    --chats) chats=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    *) echo "usage: bench/store.sh [--chats N] [--messages N]" >&2; exit 2 ;;
  esac
done
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DZK_TESTS=OFF -DZK_SANITIZE= >/dev/null
cmake --build build -j"$(nproc)" --target store-bench make-example-store >/dev/null

store="build/bench-store-$chats-$messages"
if [[ ! -f "$store/ChatStorage.sqlite" ]]; then
  build/make-example-store "$store" --chats "$chats" --messages "$messages" \
    --seed 2 --now 1797000000 >/dev/null
fi
build/store-bench "$store/ChatStorage.sqlite"
