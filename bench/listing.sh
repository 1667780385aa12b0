#!/usr/bin/env bash
# Times every listing command as a whole process on a generated store with
# the index set of a real WhatsApp store, against the same command in the
# same run on a copy of that store with the message index older versions of
# this program assumed, ZWAMESSAGE (ZCHATSESSION, ZMESSAGEDATE), added; and
# `zk version` against /bin/true. Prints one table: median wall times, the
# ratio, the target and whether it was met, and the peak resident memory.
#
#   bench/listing.sh [--chats N] [--messages N] [--indexes SET]
#
# --indexes times a store with another index set in place of the real one:
# to-one-links (Core Data's link indexes only), none, or invented (only the
# assumed index). Targets: every chat list at most 1.5 x the time with the
# assumed index; reading, searching and counting one chat at most 25 ms;
# searching every chat where the newest messages fill the limit at most
# 25 ms, and for a word in no message at most 1.5 x one sequential pass of
# the sqlite3 shell over the same rows (LIKE over the text and the caption,
# same run, same file; its time is in the "assumed" column), each search in
# at most 20 MB.
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
chats=3000 messages=1000000 indexes=real
while (($#)); do
  case "$1" in
    --chats) chats=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    --indexes) indexes=$2; shift 2 ;;
    *) echo "usage: bench/listing.sh [--chats N] [--messages N] [--indexes real|to-one-links|none|invented]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || scripts/install-deps.sh
[[ -x /usr/bin/time ]] || { sudo=""; [[ "$(id -u)" == 0 ]] || sudo=sudo; $sudo apt-get install -y -q time >/dev/null; }

release_build zarnik make-example-store

store=$(generated_store bench-store "$chats" "$messages" 2 "$indexes")
real=$(generated_store bench-store "$chats" "$messages" 2 real)
assumed=$(assumed_index_copy "$real")
db="$store/ChatStorage.sqlite"
export ZARNIK_TIME_ZONE=UTC HOME="$(mktemp -d)"
chat=$(sqlite3 "file:$db?mode=ro" "SELECT ZCONTACTJID FROM ZWACHATSESSION WHERE ZCONTACTJID LIKE '%@s.whatsapp.net' ORDER BY Z_PK LIMIT 1 OFFSET 40")
biggest=$(sqlite3 "file:$db?mode=ro" "SELECT s.ZCONTACTJID FROM ZWACHATSESSION s JOIN ZWAMESSAGE m ON m.ZCHATSESSION = s.Z_PK WHERE s.ZCONTACTJID IS NOT NULL GROUP BY s.Z_PK ORDER BY count(*) DESC LIMIT 1")

# The sequential pass a search of every chat for a word in no message is
# held to.
absent=zzqxjv
pass_sql="SELECT count(*) FROM ZWAMESSAGE m LEFT JOIN ZWAMEDIAITEM i ON i.Z_PK = m.ZMEDIAITEM WHERE m.ZTEXT LIKE '%$absent%' OR i.ZTITLE LIKE '%$absent%'"

# name | zk arguments | target: "x" for 1.5 x the assumed index's time,
# "pass" for 1.5 x the sqlite3 pass, a number for an absolute limit in ms,
# empty for none | "20MB" where the peak memory is held to 20 MB too
cases=(
  "find|wp find|x"
  "new|wp new|x"
  "waiting|wp waiting|x"
  "unanswered|wp unanswered|x"
  "archived|wp archived|x"
  "labelled|wp labelled VIP|x"
  "new-cust 7d|wp new-customers|x"
  "new-cust all|wp new-customers --within 0|x"
  "read|wp read $chat|25"
  "read biggest|wp read $biggest|25"
  "search chat|wp search price --chat $chat|25|20MB"
  "search biggest|wp search price --chat $biggest|25|20MB"
  "count chat|wp count --chat $chat|25"
  "count biggest|wp count --chat $biggest|25"
  "search all|wp search price|25|20MB"
  "search none|wp search $absent|pass|20MB"
  "count all|wp count|"
  "calls|wp calls|"
  "labels|wp labels|"
)

runs=${RUNS:-10} warmup=2
median_ms() {  # hyperfine's median of one command, in ms
  local out; out=$(mktemp)
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-csv "$out" "$1" >/dev/null 2>&1
  awk -F, 'NR==2 {printf "%.1f", $4 * 1000}' "$out"
  rm -f "$out"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

echo "store: $store ($indexes indexes); against: $assumed"
printf '%-15s %10s %10s %7s %10s %4s %9s\n' command "zk ms" "assumed" ratio "target ms" met "peak KB"
for c in "${cases[@]}"; do
  IFS='|' read -r name args target mem <<<"$c"
  zk_ms=$(ZARNIK_WHATSAPP_STORE="$PWD/$db" median_ms "build/zk $args")
  if [[ $target == pass ]]; then
    base_ms=$(median_ms "sqlite3 'file:$PWD/$db?mode=ro' \"$pass_sql\"")
  else
    base_ms=$(ZARNIK_WHATSAPP_STORE="$PWD/$assumed/ChatStorage.sqlite" median_ms "build/zk $args")
  fi
  peak=$(ZARNIK_WHATSAPP_STORE="$PWD/$db" peak_kb build/zk $args)
  awk -v n="$name" -v z="$zk_ms" -v b="$base_ms" -v p="$peak" -v t="$target" -v m="$mem" 'BEGIN {
    lim = (t == "x" || t == "pass") ? b * 1.5 : (t == "" ? -1 : t + 0)
    ok = z <= lim && (m != "20MB" || p <= 20480)
    printf "%-15s %10.1f %10.1f %7.2f %10s %4s %9d\n", n, z, b, z / b,
      (lim < 0 ? "-" : sprintf("%.1f", lim)), (lim < 0 ? "" : (ok ? "yes" : "no")), p }'
done
version_ms=$(median_ms "build/zk version")
true_ms=$(median_ms "/bin/true")
printf '%-15s %10.1f %10.1f %7.2f %10.1f %4s %9d\n' "version" "$version_ms" "$true_ms" \
  "$(awk -v a="$version_ms" -v b="$true_ms" 'BEGIN{printf "%.2f", a/b}')" 3 \
  "$(awk -v a="$version_ms" 'BEGIN{print (a < 3 ? "yes" : "no")}')" \
  "$(peak_kb build/zk version)"
