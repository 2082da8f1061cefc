#!/usr/bin/env bash
# The raw storage rate a cloud save is measured against: the same kind of row (a profile of about
# 2 KiB under its account and key) upserted by the same number of clients, with nothing of the
# service around it. bench/server_load runs it beside its own phases and prints the ratio.
#
#   bash scripts/storage_baseline.sh postgres CLUSTER_DIR CLIENTS SECONDS [VALUE_FILE]
#       pgbench single-row upserts, one transaction each, on the cluster's PostgreSQL (a table of
#       its own, dropped afterwards). Prints "upserts/s N". VALUE_FILE holds the JSON text to
#       store (server_load passes the profile its clients save): PostgreSQL compresses a long
#       value, so a run of one repeated letter would be stored in a few bytes and cost far less
#       than a profile does.
#   bash scripts/storage_baseline.sh sqlite CLIENTS SECONDS [--no-fsync]
#       batched WAL upserts through one writer (what server_load measures in-process), each one
#       changing its row as a save does.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
mode="${1:-}"
case "$mode" in
  postgres)
    dir="$2" clients="$3" seconds="$4"
    [ -f "$dir/cluster.env" ] || { echo "storage_baseline: no cluster in $dir" >&2; exit 2; }
    # shellcheck disable=SC1091
    . "$dir/cluster.env"
    pg_bin="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -1)"
    export PGPASSFILE="$QB_PGPASSFILE"
    work="$(mktemp -d)"
    trap 'rm -rf "$work"' EXIT
    if [ -n "${5:-}" ]; then
      value="$(cat "$5")"
    else
      value="{\"p\":\"$(head -c 2200 /dev/zero | tr '\0' 'x')\"}"
    fi
    value="${value//\'/\'\'}"  # a literal in the script: quotes doubled
    cat >"$work/upsert.sql" <<SQL
\set id random(1, $clients * 100)
INSERT INTO baseline_items (account_id, key, value, updated_at) VALUES (:id, 'Save', '$value', :id)
  ON CONFLICT (account_id, key) DO UPDATE SET value = excluded.value, updated_at = excluded.updated_at;
SQL
    "$pg_bin/psql" -q "$QB_PG_URL" -c "CREATE TABLE IF NOT EXISTS baseline_items (account_id BIGINT NOT NULL,
      key TEXT NOT NULL, value TEXT NOT NULL, updated_at BIGINT NOT NULL, PRIMARY KEY (account_id, key))"
    out="$("$pg_bin/pgbench" -n -c "$clients" -j "$(( clients < 8 ? clients : 8 ))" -T "$seconds" \
      -f "$work/upsert.sql" "$QB_PG_URL" 2>&1)" || { echo "$out" >&2; exit 1; }
    "$pg_bin/psql" -q "$QB_PG_URL" -c "DROP TABLE IF EXISTS baseline_items"
    tps="$(echo "$out" | sed -n 's/^tps = \([0-9.]*\).*/\1/p' | tail -1)"
    echo "upserts/s $tps"
    ;;
  sqlite)
    exec "$repo/build/server_load" --raw-sqlite-only --clients "$2" --seconds "$3" "${@:4}"
    ;;
  *) echo "usage: storage_baseline.sh postgres CLUSTER_DIR CLIENTS SECONDS [VALUE_FILE] | sqlite CLIENTS SECONDS [--no-fsync]" >&2; exit 2 ;;
esac
