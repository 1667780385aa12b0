#!/usr/bin/env bash
# Times, in the program's own process, the store statements that run many
# times per command: `wp send`'s confirmation look and sync pages, on the
# same generated store as bench/listing.sh (the real index set), then on
# its copy with the assumed index added. Prints a table of medians for each.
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
echo "real index set: $store"
build/store-bench "$store/ChatStorage.sqlite"
assumed=$(assumed_index_copy "$store")
echo
echo "with the assumed index: $assumed"
build/store-bench "$assumed/ChatStorage.sqlite"
