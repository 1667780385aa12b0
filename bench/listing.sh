#!/usr/bin/env bash
# Times every listing command as a whole process against the same SQL run by
# the sqlite3 shell on the same file, and `zk version` against /bin/true, on
# a generated store of 3,000 chats and 1,000,000 messages. Prints one table:
# median wall times, the ratio, the target and whether it was met, and the
# peak resident memory of the zk run. The "sql" of version is /bin/true.
#
#   bench/listing.sh [--chats N] [--messages N] [--chat-index-only]
#
# --chat-index-only runs on a copy of the store whose only message index is
# on ZWAMESSAGE(ZCHATSESSION), once per command, against the 30 s limit,
# without the SQL (worded, it takes about as long as the limit there).
set -euo pipefail
cd "$(dirname "$0")/.."
source bench/lib.sh
chats=3000 messages=1000000 chat_index_only=
while (($#)); do
  case "$1" in
    --chats) chats=$2; shift 2 ;;
    --messages) messages=$2; shift 2 ;;
    --chat-index-only) chat_index_only=1; shift ;;
    *) echo "usage: bench/listing.sh [--chats N] [--messages N] [--chat-index-only]" >&2; exit 2 ;;
  esac
done
command -v hyperfine >/dev/null || scripts/install-deps.sh
[[ -x /usr/bin/time ]] || { sudo=""; [[ "$(id -u)" == 0 ]] || sudo=sudo; $sudo apt-get install -y -q time >/dev/null; }

release_build zarnik make-example-store

store=$(generated_store bench-store "$chats" "$messages" 2)
if [[ -n "$chat_index_only" ]]; then
  copy="$store-chat-index-only"
  if [[ ! -f "$copy/ChatStorage.sqlite" ]]; then
    rm -rf "$copy.tmp" && mkdir -p "$copy.tmp"
    cp "$store"/* "$copy.tmp"/
    sqlite3 "$copy.tmp/ChatStorage.sqlite" \
      "DROP INDEX ZWAMESSAGE_ZCHATSESSION_ZMESSAGEDATE; CREATE INDEX ZWAMESSAGE_ZCHATSESSION ON ZWAMESSAGE (ZCHATSESSION);"
    mv "$copy.tmp" "$copy"
  fi
  store=$copy
fi
db="$store/ChatStorage.sqlite"
export ZARNIK_WHATSAPP_STORE="$PWD/$db" ZARNIK_TIME_ZONE=UTC HOME="$(mktemp -d)"
chat=$(sqlite3 "file:$db?mode=ro" "SELECT ZCONTACTJID FROM ZWACHATSESSION WHERE ZCONTACTJID LIKE '%@s.whatsapp.net' ORDER BY Z_PK LIMIT 1 OFFSET 40")
biggest=$(sqlite3 "file:$db?mode=ro" "SELECT s.ZCONTACTJID FROM ZWACHATSESSION s JOIN ZWAMESSAGE m ON m.ZCHATSESSION = s.Z_PK WHERE s.ZCONTACTJID IS NOT NULL GROUP BY s.Z_PK ORDER BY count(*) DESC LIMIT 1")

chats_sql="SELECT s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, ''), coalesce(s.ZUNREADCOUNT, 0), coalesce(s.ZARCHIVED, 0), l.ZMESSAGEDATE, coalesce(l.ZISFROMME, 0), coalesce(l.ZMESSAGETYPE, -1), coalesce(l.ZTEXT, '') FROM ZWACHATSESSION s LEFT JOIN ZWAMESSAGE l ON l.Z_PK = (SELECT m.Z_PK FROM ZWAMESSAGE m WHERE m.ZCHATSESSION = s.Z_PK AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10) ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC LIMIT 1) WHERE s.ZCONTACTJID IS NOT NULL AND coalesce(s.ZREMOVED, 0) = 0"
messages_sql() {  # chat, text, pattern, limit
  echo "SELECT m.ZMESSAGEDATE, coalesce(m.ZISFROMME, 0), coalesce(m.ZMESSAGETYPE, -1), coalesce(m.ZTEXT, ''), coalesce(m.ZFROMJID, ''), coalesce(g.ZMEMBERJID, ''), s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, '') FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION LEFT JOIN ZWAGROUPMEMBER g ON g.Z_PK = m.ZGROUPMEMBER WHERE m.ZMESSAGEDATE IS NOT NULL AND ('$1' = '' OR s.ZCONTACTJID = '$1') AND ('$2' = '' OR m.ZTEXT LIKE '$3' ESCAPE '\\') ORDER BY m.ZMESSAGEDATE DESC, m.Z_PK DESC LIMIT $4"
}
count_sql() {  # chat
  echo "SELECT coalesce(m.ZMESSAGETYPE, -1), count(*) FROM ZWAMESSAGE m JOIN ZWACHATSESSION s ON s.Z_PK = m.ZCHATSESSION WHERE ('$1' = '' OR s.ZCONTACTJID = '$1') GROUP BY 1"
}
new_customers_sql() {  # lower bound in Apple reference seconds
  echo "SELECT s.ZCONTACTJID, coalesce(s.ZPARTNERNAME, ''), min(m.ZMESSAGEDATE), count(*) FROM ZWACHATSESSION s JOIN ZWAMESSAGE m ON m.ZCHATSESSION = s.Z_PK WHERE s.ZCONTACTJID IS NOT NULL AND coalesce(s.ZREMOVED, 0) = 0 AND s.ZCONTACTJID NOT LIKE '%@g.us' AND s.ZCONTACTJID <> '0@s.whatsapp.net' AND coalesce(m.ZMESSAGETYPE, -1) NOT IN (6, 10) AND m.ZMESSAGEDATE IS NOT NULL GROUP BY s.Z_PK HAVING min(m.ZMESSAGEDATE) >= $1 ORDER BY 3 DESC"
}
week_ago=$(( $(date +%s) - 7 * 86400 - 978307200 ))
calls_db="$store/CallHistory.sqlite"
labels_db="$store/Labels.sqlite"
calls_sql="SELECT a.Z_PK, a.ZFIRSTDATE, coalesce(a.ZINCOMING, 0), coalesce(a.ZMISSED, 0), coalesce(a.ZVIDEO, 0), coalesce((SELECT sum(e.ZDURATION) FROM ZWACDCALLEVENT e WHERE e.Z1CALLEVENTS = a.Z_PK), 0) FROM ZWAAGGREGATECALLEVENT a WHERE a.ZFIRSTDATE IS NOT NULL ORDER BY a.ZFIRSTDATE DESC LIMIT 50"
labels_sql="SELECT l.ZNAME, count(x.Z_2PROXIES) FROM ZWASMBLABEL l LEFT JOIN Z_1PROXIES x ON x.Z_1LABELS = l.Z_PK WHERE l.ZNAME IS NOT NULL GROUP BY l.Z_PK ORDER BY 1"

# name | zk arguments | database | sql | absolute target in ms, where there
# is one besides 1.3 x the SQL + 5 ms (the stricter one counts)
cases=(
  "find|wp find|$db|$chats_sql"
  "new|wp new|$db|$chats_sql"
  "waiting|wp waiting|$db|$chats_sql"
  "unanswered|wp unanswered|$db|$chats_sql"
  "archived|wp archived|$db|$chats_sql"
  "labelled|wp labelled VIP|$db|$chats_sql"
  "read|wp read $chat|$db|$(messages_sql "$chat" "" "%%" 50)|50"
  "read biggest|wp read $biggest|$db|$(messages_sql "$biggest" "" "%%" 50)|50"
  "search chat|wp search price --chat $chat|$db|$(messages_sql "$chat" price "%price%" 50)|50"
  "search all|wp search price|$db|$(messages_sql "" price "%price%" 50)"
  "count chat|wp count --chat $chat|$db|$(count_sql "$chat")|50"
  "count all|wp count|$db|$(count_sql "")"
  "new-cust 7d|wp new-customers|$db|$(new_customers_sql "$week_ago")|1000"
  "new-cust all|wp new-customers --within 0|$db|$(new_customers_sql 0)|1000"
  "calls|wp calls|$calls_db|$calls_sql"
  "labels|wp labels|$labels_db|$labels_sql"
)

runs=${RUNS:-10} warmup=2
[[ -z "$chat_index_only" ]] || runs=1 warmup=0
median_ms() {  # hyperfine's median of one command, in ms
  local out; out=$(mktemp)
  hyperfine -N --warmup "$warmup" --runs "$runs" --export-csv "$out" "$1" >/dev/null 2>&1
  awk -F, 'NR==2 {printf "%.1f", $4 * 1000}' "$out"
  rm -f "$out"
}
peak_kb() { /usr/bin/time -f %M "$@" 2>&1 >/dev/null | tail -1; }

printf '%-14s %10s %10s %7s %10s %4s %9s\n' command "zk ms" "sql ms" ratio "target ms" met "peak KB"
for c in "${cases[@]}"; do
  IFS='|' read -r name args file sql abs <<<"$c"
  zk_ms=$(median_ms "build/zk $args")
  if [[ -n "$chat_index_only" ]]; then
    sql_ms=0 abs=30000
  else
    printf '%s\n' "$sql" >"$HOME/q.sql"
    sql_ms=$(median_ms "sqlite3 -readonly -init $HOME/q.sql file:$PWD/$file .quit")
  fi
  peak=$(peak_kb build/zk $args)
  awk -v n="$name" -v z="$zk_ms" -v s="$sql_ms" -v p="$peak" -v a="$abs" 'BEGIN {
    t = s * 1.3 + 5; if (a != "" && (s == 0 || a + 0 < t)) t = a + 0
    sql = s > 0 ? sprintf("%.1f", s) : "-"; ratio = s > 0 ? sprintf("%.2f", z / s) : "-"
    printf "%-14s %10.1f %10s %7s %10.1f %4s %9d\n", n, z, sql, ratio, t, (z <= t ? "yes" : "no"), p }'
done
version_ms=$(median_ms "build/zk version")
true_ms=$(median_ms "/bin/true")
printf '%-14s %10.1f %10.1f %7.2f %10.1f %4s %9d\n' "version" "$version_ms" "$true_ms" \
  "$(awk -v a="$version_ms" -v b="$true_ms" 'BEGIN{printf "%.2f", a/b}')" 3 \
  "$(awk -v a="$version_ms" 'BEGIN{print (a < 3 ? "yes" : "no")}')" \
  "$(peak_kb build/zk version)"
