#!/usr/bin/env bash
# Seven server days on one profile: one headless autoplay run a day, the in-process services'
# clock moved 0, 1, ... 6 days ahead, and after each run what the days left in the profile: the
# login rewards claimed, the season level, the daily tasks claimed that day, the day's deals and
# whether the season bank refilled while the game was closed.
#
#   bash scripts/seven_days.sh DIR [FRAMES]     (FRAMES 40000 unless given)
#
# DIR is emptied first when it holds a profile; a folder with other things in it is refused.
#
# QB_BIN names the game binary (build/quillbarrow unless set). Each run's log is DIR.N.log.
set -euo pipefail

if [ $# -lt 1 ]; then
  echo "usage: bash scripts/seven_days.sh DIR [FRAMES]" >&2
  exit 2
fi
dir=$1
frames=${2:-40000}
here=$(cd "$(dirname "$0")/.." && pwd)
bin=${QB_BIN:-$here/build/quillbarrow}
if [ ! -x "$bin" ]; then
  echo "seven_days: no game binary at $bin (build it first, or set QB_BIN)" >&2
  exit 2
fi
case "$frames" in
  '' | *[!0-9]*)
    echo "seven_days: FRAMES must be a whole number" >&2
    exit 2
    ;;
esac
# Only a profile folder of an earlier run (or an empty folder) is emptied: any other folder is
# left as it is.
if [ -e "$dir" ] && [ -n "$(ls -A -- "$dir" 2>/dev/null)" ] && [ ! -f "$dir/preferences.json" ]; then
  echo "seven_days: $dir is not empty and holds no profile; give a new or a profile folder" >&2
  exit 2
fi
rm -rf -- "$dir"
mkdir -p -- "$dir"

for n in 0 1 2 3 4 5 6; do
  log="$dir.$n.log"
  # The in-process services (no --services) give the game its server clock; without it the
  # days do not move at all.
  if ! "$bin" play --headless --autoplay --skip-tutorial --clock-offset "${n}d" --frames "$frames" \
    --profile-dir "$dir" >"$log" 2>&1; then
    echo "day $n: the run failed; see $log" >&2
    exit 1
  fi
  refilled=$(grep -c "Season bank refilled" "$log" || true)
  python3 - "$dir/preferences.json" "$n" "$refilled" <<'PY'
import json, sys

path, day, refilled = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
with open(path) as f:
    store = json.load(f)
save = store["Save"]
save = json.loads(save) if isinstance(save, str) else save
# The stored numbers of the hero kinds and of the free rewards, as the game's enums count them.
heroes = ["Tank", "Ranger", "Pyroman", "Freezer", "Manacula", "Healer", "Bomber", "Giant", "Berserker",
          "Shotgun", "Spearman", "OrbMaster", "Peasant"]
rewards = ["Silver", "Gold", "Gems", "LootBox"]
name = lambda names, i: names[i] if isinstance(i, int) and 0 <= i < len(names) else str(i)
deals = save.get("DailyDealsData", {})
start = deals.get("TimerStartTime", {})
offers = ["%s x%s %s" % (name(heroes, o.get("Reward")), o.get("RewardQuantity"), "bought" if o.get("State") == 1 else "waiting")
          for o in deals.get("Offers", [])]
free = ["%s %s" % (name(rewards, f.get("Config", {}).get("Reward")), "taken" if f.get("State") == 1 else "waiting")
        for f in deals.get("FreeOffers", [])]
print("day %d: login %s of %s days, season level %.2f (claimed to %s), bank %.0f, refills %d, "
      "tasks claimed %s" % (day, save.get("claimedDayNumber"), save.get("daysLogin"), save.get("seasonLevel", 0),
                           save.get("lastClaimedLevel"), save.get("currentSeasonPointsBank", 0), refilled,
                           save.get("claimedDailyTaskRewardIds")))
print("       deals of %04d-%02d-%02d: free [%s], cards [%s]" % (start.get("Year", 0), start.get("Month", 0),
                                                               start.get("Day", 0), ", ".join(free), ", ".join(offers)))
PY
done
