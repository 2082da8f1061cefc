#!/usr/bin/env bash
# The balance table: blue's stand-in bot against the opponent at every rating from 0 to 6000 in
# steps of 100 and at both sides of every rating where the opponent changes (the top of each
# power bracket, the rating from which a hero kind may be drawn). Fresh seeds, a fixed start.
#
#   bash scripts/balance.sh [--matches N] [--seed S] [--jobs J] [--data DIR] [--ratings "R R ..."]
#
# Prints one line per rating and, at the end, the largest change of blue's win rate between
# neighbouring ratings. Run it with nice on a shared machine.
set -euo pipefail
cd "$(dirname "$0")/.."

matches=1000
seed=1000001
jobs=6
data=data
ratings=""
bin=${QB_BIN:-build/quillbarrow}
while [ $# -gt 0 ]; do
    case "$1" in
        --matches) matches=$2; shift 2 ;;
        --seed) seed=$2; shift 2 ;;
        --jobs) jobs=$2; shift 2 ;;
        --data) data=$2; shift 2 ;;
        --ratings) ratings=$2; shift 2 ;;
        *) echo "balance.sh: unknown option $1" >&2; exit 2 ;;
    esac
done
[ -x "$bin" ] || { echo "balance.sh: build $bin first" >&2; exit 2; }

if [ -z "$ratings" ]; then
    edges=$( { grep -o '"rating": *[0-9]*' "$data/Options/Battle/DeckPatternsOptions.json" |
                   grep -o '[0-9]*$' | awk '$1 <= 6000 { print $1; print $1 + 1 }'
               grep -o '"availableForAiRating": *[0-9]*' "$data/Options/Battle/GameOptions.json" |
                   grep -o '[0-9]*$' | awk '$1 > 0 && $1 <= 6000 { print $1 - 1; print $1 }'
               grep -o '"ratingMin": *[0-9]*' "$data/Options/Battle/DeckPatternsOptions.json" |
                   grep -o '[0-9]*$' | awk '$1 > 0 && $1 <= 6000 { print $1 - 1; print $1 }'; } )
    ratings=$( { seq 0 100 6000; echo "$edges"; } | sort -n | uniq | tr '\n' ' ')
fi

printf '%6s %7s %5s %6s %6s %6s %8s\n' rating matches win lose draw gates duration
prev=""
maxjump=0
jumpat=""
for r in $ratings; do
    out=$("$bin" simulate --data "$data" --matches "$matches" --jobs "$jobs" --seed "$seed" --rating "$r" | tail -3)
    line=$(echo "$out" | head -1)
    n=$(echo "$line" | sed -E 's/^([0-9]+) matches.*/\1/')
    w=$(echo "$line" | sed -E 's/.*: ([0-9]+) wins.*/\1/')
    l=$(echo "$line" | sed -E 's/.* ([0-9]+) losses.*/\1/')
    d=$(echo "$line" | sed -E 's/.* ([0-9]+) draws.*/\1/')
    g=$(echo "$line" | sed -E 's/.* ([0-9]+) decided by gates.*/\1/')
    dur=$(echo "$out" | sed -n 2p | sed -E 's/mean duration ([0-9.]+) s.*/\1/')
    pct() { awk -v a="$1" -v b="$n" 'BEGIN { printf "%.1f", 100 * a / b }'; }
    win=$(pct "$w")
    printf '%6s %7s %5s %6s %6s %6s %8s\n' "$r" "$n" "$win" "$(pct "$l")" "$(pct "$d")" "$(pct "$g")" "$dur"
    if [ -n "$prev" ]; then
        jump=$(awk -v a="$win" -v b="$prev" 'BEGIN { d = a - b; if (d < 0) d = -d; printf "%.1f", d }')
        if awk -v a="$jump" -v b="$maxjump" 'BEGIN { exit !(a > b) }'; then
            maxjump=$jump
            jumpat="$prevr -> $r"
        fi
    fi
    prev=$win
    prevr=$r
done
echo "largest change of blue's win rate between neighbouring ratings: $maxjump points ($jumpat)"
