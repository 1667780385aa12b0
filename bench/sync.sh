#!/usr/bin/env bash
# Syncs a generated store whose person and group chats are all marked
# client (1,000,000 messages by default) to the development server:
# messages per second for reading and sealing (first run, with the server
# unreachable, so everything stays queued), then for delivery (second run),
# then a run with nothing new, and the peak resident memory of each run; on
# the store with the real index set, then on its copy with the assumed index
# added.
#
#   bench/sync.sh [--chats N] [--messages N]
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
chats=300 messages=1000000
while (($#)); do
  case "$1" in
    --chats) chats=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    *) echo "usage: bench/sync.sh [--chats N] [--messages N]" >&2; exit 2 ;;
  esac
done
[[ -x /usr/bin/time ]] || { sudo=""; [[ "$(id -u)" == 0 ]] || sudo=sudo; $sudo apt-get install -y -q time >/dev/null; }
release_build zarnik make-example-store
(cd tools/dev-server && { [[ -d node_modules/@connectrpc/connect-node ]] || npm ci --no-audit --no-fund; } && mkdir -p gen && npm run --silent generate)

store=$(generated_store bench-sync-store "$chats" "$messages" 5)
work=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
node tools/dev-server/server.js --port 0 --data "$work/server" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.log")

measure() {  # store folder
  local store=$1 clients
  rm -rf "$work/state" "$work/home"
  clients=$(sqlite3 "file:$store/ChatStorage.sqlite?mode=ro" \
    "SELECT group_concat(ZCONTACTJID, ',') FROM ZWACHATSESSION WHERE ZCONTACTJID GLOB '?*@s.whatsapp.net' OR ZCONTACTJID GLOB '?*@g.us' OR ZCONTACTJID GLOB '?*@lid'")
  export HOME="$work/home" ZARNIK_ENV=dev ZARNIK_OUTBOX_KEY="$(openssl rand -base64 32)" \
    ZARNIK_WHATSAPP_STORE="$PWD/$store/ChatStorage.sqlite" ZARNIK_WHATSAPP_ACCOUNT=+972501234567 \
    ZARNIK_WHATSAPP_CLIENT_CHATS="$clients" ZARNIK_STATE_DIR="$work/state" ZARNIK_TIME_ZONE=UTC
  read -r read_s read_kb <<<"$(run http://127.0.0.1:1)"
  queued=$(sed -n 's/^events_queued=//p' "$work/out")
  read_msgs=$(sed -n 's/^messages_read=//p' "$work/out")
  read -r send_s send_kb <<<"$(run "$url")"
  sent=$(sed -n 's/^events_sent=//p' "$work/out")
  read -r again_s again_kb <<<"$(run "$url")"
  echo "$store"
  printf '%-26s %12s %10s %10s\n' phase items seconds "peak KB"
  printf '%-26s %12d %10.2f %10d   %.0f messages/s\n' "read and seal" "$read_msgs" "$read_s" "$read_kb" \
    "$(awk -v n="$read_msgs" -v s="$read_s" 'BEGIN{print n/s}')"
  printf '%-26s %12d %10.2f %10d   %.0f events/s\n' "deliver" "$sent" "$send_s" "$send_kb" \
    "$(awk -v n="$sent" -v s="$send_s" 'BEGIN{print n/s}')"
  printf '%-26s %12d %10.2f %10d\n' "again, nothing new" 0 "$again_s" "$again_kb"
  echo "events queued: $queued; outbox left: $(sed -n 's/^outbox_left=//p' "$work/out")"
}

run() {  # server; prints seconds and peak KB
  local start end
  start=$(date +%s.%N)
  /usr/bin/time -f %M -o "$work/peak" build/zk wp sync --server "$1" >"$work/out" 2>&1 || true
  end=$(date +%s.%N)
  awk -v s="$start" -v e="$end" -v p="$(tail -1 "$work/peak")" 'BEGIN{printf "%.2f %d", e - s, p}'
}
measure "$store"
echo
measure "$(assumed_index_copy "$store")"
