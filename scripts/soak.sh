#!/usr/bin/env bash
# Soak: many autoplay clients against one quillbarrow-server, each session ended by kill -9 or
# SIGTERM at a random moment, for a given time. Then every client starts once more to settle
# what its last kill left and deliver its events, and the soak checks each client:
#   - the profile on the device and the one in the cloud are the same (mismatches);
#   - every fight the profile counts has its fight_end on the server (lost events), and no fight
#     has two (repeated events).
# It prints the clients, sessions, kills, mismatches, lost and repeated events, and fails unless
# mismatches, lost and repeated events are all 0.
#
#   bash scripts/soak.sh [--clients 20] [--minutes 10] [--jobs 2] [--dir DIR]
#
# --jobs: client sessions running at once (the rest wait their turn), so a small machine can
# soak many clients. DIR (a new folder under /tmp unless given) keeps the server's database,
# every client's profile and the logs; it is emptied first when it holds an earlier soak.
# QB_BIN and QB_SERVER name the binaries (build/quillbarrow and build/quillbarrow-server).
set -euo pipefail

clients=20
minutes=10
jobs=2
dir=""
while [ $# -gt 0 ]; do
  case "$1" in
    --clients) clients=$2; shift 2 ;;
    --minutes) minutes=$2; shift 2 ;;
    --jobs) jobs=$2; shift 2 ;;
    --dir) dir=$2; shift 2 ;;
    *) echo "usage: bash scripts/soak.sh [--clients N] [--minutes M] [--jobs J] [--dir DIR]" >&2; exit 2 ;;
  esac
done
for n in "$clients" "$minutes" "$jobs"; do
  case "$n" in '' | *[!0-9]* | 0) echo "soak: --clients, --minutes and --jobs take whole numbers above 0" >&2; exit 2 ;; esac
done
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${QB_BIN:-$here/build/quillbarrow}
server=${QB_SERVER:-$here/build/quillbarrow-server}
for b in "$bin" "$server"; do
  [ -x "$b" ] || { echo "soak: no binary at $b (build first, or set QB_BIN / QB_SERVER)" >&2; exit 2; }
done
if [ -z "$dir" ]; then
  dir=$(mktemp -d /tmp/quillbarrow-soak.XXXXXX)
elif [ -e "$dir" ] && [ -n "$(ls -A -- "$dir" 2>/dev/null)" ] && [ ! -f "$dir/soak.marker" ]; then
  echo "soak: $dir is not empty and holds no earlier soak; give a new folder" >&2
  exit 2
else
  rm -rf -- "$dir"
  mkdir -p -- "$dir"
fi
touch "$dir/soak.marker"
mkdir -p "$dir/server" "$dir/clients"

port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
url="http://127.0.0.1:$port"
# One address carries every client here, so the per-address limits are lifted; the per-account
# ones stay as they ship.
"$server" --db "$dir/server/services.db" --host 127.0.0.1 --port "$port" \
  --rate-per-address 0 --signup-burst 1000 --signups-per-minute 100000 --log-level warn \
  >"$dir/server/server.log" 2>&1 &
server_pid=$!
stop_server() {
  if kill -0 "$server_pid" 2>/dev/null; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
  fi
}
trap stop_server EXIT
for _ in $(seq 100); do
  curl -fsS "$url/v1/time" >/dev/null 2>&1 && break
  kill -0 "$server_pid" 2>/dev/null || { echo "soak: the server did not start:" >&2; cat "$dir/server/server.log" >&2; exit 1; }
  sleep 0.1
done

echo "soak: $clients clients, $jobs at a time, $minutes min against $url; files in $dir"
deadline=$(($(date +%s) + minutes * 60))

# One worker runs its share of the clients in turn, one session at a time: a random 1 to 8 s of
# autoplay, then kill -9 (two times in three) or SIGTERM.
worker() {
  local w=$1 sessions=0 kills=0 terms=0 i pid run_ms
  local mine=()
  for ((i = w; i < clients; i += jobs)); do mine+=("$i"); done
  while [ "$(date +%s)" -lt "$deadline" ]; do
    for i in "${mine[@]}"; do
      [ "$(date +%s)" -lt "$deadline" ] || break
      local c="$dir/clients/$i"
      mkdir -p "$c"
      sessions=$((sessions + 1))
      "$bin" play --headless --autoplay --skip-tutorial --services "$url" --profile-dir "$c" \
        --data "$here/data" >>"$c/log" 2>&1 &
      pid=$!
      run_ms=$((1000 + RANDOM % 7000))
      sleep "$((run_ms / 1000)).$(printf '%03d' $((run_ms % 1000)))"
      if [ $((RANDOM % 3)) -lt 2 ]; then
        kill -KILL "$pid" 2>/dev/null && kills=$((kills + 1))
      else
        kill -TERM "$pid" 2>/dev/null && terms=$((terms + 1))
      fi
      wait "$pid" 2>/dev/null || true
    done
  done
  echo "$sessions $kills $terms" >"$dir/worker.$w"
}
for ((w = 0; w < jobs; ++w)); do worker "$w" & done
wait_workers() {
  local p
  for p in $(jobs -p); do [ "$p" = "$server_pid" ] || wait "$p"; done
}
wait_workers

# Every client once more, without the autoplay: the start settles a battle its last kill left,
# and the run's end waits for its events and its cloud copy to be delivered.
for ((i = 0; i < clients; ++i)); do
  c="$dir/clients/$i"
  [ -d "$c" ] || continue
  for _ in 1 2 3; do
    "$bin" play --headless --skip-tutorial --services "$url" --profile-dir "$c" --data "$here/data" \
      --frames 600 >>"$c/log" 2>&1 || true
    # Done once nothing waits in the outbox.
    [ -s "$c/analytics/outbox.jsonl" ] || break
  done
done

sessions=0 kills=0 terms=0
for f in "$dir"/worker.*; do
  read -r s k t <"$f"
  sessions=$((sessions + s)) kills=$((kills + k)) terms=$((terms + t))
done
stop_server
trap - EXIT

python3 - "$dir" "$clients" "$sessions" "$kills" "$terms" "$url" <<'EOF'
import json, os, re, sqlite3, sys, urllib.request

d, clients, sessions, kills, terms, url = sys.argv[1], int(sys.argv[2]), *map(int, sys.argv[3:6]), sys.argv[6]
db = sqlite3.connect(f"file:{d}/server/services.db?mode=ro", uri=True)
accounts = dict(db.execute("SELECT player_id, id FROM accounts"))

def fight_ends(account):
    out = []
    for (params,) in db.execute("SELECT params FROM analytics_events WHERE account_id = ? AND name = 'fight_end'",
                                (account,)):
        p = json.loads(params)
        v = p.get("fightCount")
        out.append(v["value"] if isinstance(v, dict) else v)
    return out

def cloud_row(account):
    # The cloud store as the server keeps it, read from its own database (the server is stopped).
    row = db.execute("SELECT value FROM cloud_items WHERE account_id = ? AND key = 'Save'", (account,)).fetchone()
    return row[0] if row else None

mismatches = lost = repeated = fights = undelivered = 0
problems = []
for i in range(clients):
    c = f"{d}/clients/{i}"
    prefs = f"{c}/preferences.json"
    if not os.path.exists(prefs):
        continue
    save = json.loads(json.load(open(prefs))["Save"])
    log = open(f"{c}/log", errors="replace").read()
    ids = re.findall(r"PlayerID: ([0-9a-f]+)", log)
    account = accounts.get(ids[-1]) if ids else None
    n = save["fightCount"]
    fights += n
    if save.get("battleUnderWay") or save.get("eventsToQueue"):
        problems.append(f"client {i}: the profile still holds a battle under way or events to queue")
    outbox = f"{c}/analytics/outbox.jsonl"
    undelivered += sum(1 for _ in open(outbox)) if os.path.exists(outbox) else 0
    counts = fight_ends(account) if account else []
    seen = set(counts)
    lost_here = sum(1 for k in range(1, n + 1) if k not in seen)
    repeated_here = len(counts) - len(seen) + sum(1 for k in seen if not (1 <= k <= n))
    lost += lost_here
    repeated += repeated_here
    cloud = cloud_row(account) if account else None
    same = cloud is not None and json.loads(cloud) == save
    if not same:
        mismatches += 1
    if lost_here or repeated_here or not same:
        problems.append(f"client {i}: {n} fights, {lost_here} lost, {repeated_here} repeated, "
                        f"cloud {'same' if same else 'differs' if cloud else 'missing'}")

print(f"clients {clients}")
print(f"sessions {sessions}")
print(f"kills {kills} (kill -9), {terms} SIGTERM")
print(f"fights {fights}")
print(f"device-vs-cloud mismatches {mismatches}")
print(f"lost events {lost}")
print(f"repeated events {repeated}")
print(f"undelivered events left on devices {undelivered}")
for p in problems:
    print("  " + p)
sys.exit(0 if mismatches == 0 and lost == 0 and repeated == 0 else 1)
EOF
