#!/usr/bin/env bash
# Upload throughput of a 100 MiB file to the development server on loopback:
# the program's tus client (4 MiB chunks) against curl sending the same bytes
# in one PATCH. Target: within 1.5 times curl's time.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
mib=${1:-100}
release_build upload-bench
(cd tools/dev-server && { [[ -d node_modules/@connectrpc/connect-node ]] || npm ci --no-audit --no-fund; } && mkdir -p gen && npm run --silent generate)
work=$(mktemp -d)
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/file"
node tools/dev-server/server.js --port 0 --data "$work/server" >"$work/server.log" 2>&1 &
server=$!
for _ in $(seq 100); do grep -q "listening on" "$work/server.log" && break; sleep 0.1; done
url=$(sed -n 's/^listening on //p' "$work/server.log")

ours=$(build/upload-bench "$url/uploads/" "$work/file")
size=$(stat -c %s "$work/file")
start=$(date +%s.%N)
loc=$(curl -s -i -X POST -H 'Tus-Resumable: 1.0.0' -H "Upload-Length: $size" "$url/uploads/" |
  tr -d '\r' | sed -n 's/^[Ll]ocation: //p')
curl -s -o /dev/null -X PATCH -H 'Tus-Resumable: 1.0.0' -H 'Upload-Offset: 0' -H 'Expect:' \
  -H 'Content-Type: application/offset+octet-stream' --data-binary @"$work/file" "$loc"
end=$(date +%s.%N)
theirs=$(awk -v s="$start" -v e="$end" 'BEGIN{print e - s}')
awk -v o="$ours" -v t="$theirs" -v m="$mib" 'BEGIN {
  printf "%-22s %8s %10s\n", "client", "seconds", "MiB/s"
  printf "%-22s %8.2f %10.1f\n", "zarnik tus client", o, m / o
  printf "%-22s %8.2f %10.1f\n", "curl, one PATCH", t, m / t
  printf "ratio %.2f (target 1.5 or less)\n", o / t }'
