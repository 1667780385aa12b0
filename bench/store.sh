#!/usr/bin/env bash
# Times, in the program's own process, the store statements that run many
# times per command: `wp send`'s confirmation look and sync pages, on the
# same generated store as bench/listing.sh. Prints one table of medians.
#
#   bench/store.sh [--chats N] [--messages N]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
chats=3000 messages=1000000
while (($#)); do
  case "$1" in
    --chats) chats=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    *) echo "usage: bench/store.sh [--chats N] [--messages N]" >&2; exit 2 ;;
  esac
done
release_build store-bench make-example-store

store=$(generated_store bench-store "$chats" "$messages" 2)
build/store-bench "$store/ChatStorage.sqlite"
