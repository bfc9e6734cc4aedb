#!/usr/bin/env bash
# Headless gameplay figures of the largest shipped level, on one core: process start to the level
# spawned, frame CPU time (median, p99, max, frames over 16.7 ms) across a 60-second autoplay run
# after the heap has settled, and peak memory. Usage: bench/gameplay.sh [path/to/trayful]
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/release/app/trayful}
levels="$root/game/Assets/Data/Levels"
# The largest level: the one whose plan can spawn the most items.
largest=$(python3 - "$levels" <<'PY'
import json, os, sys
best = (-1, 0)
for f in os.listdir(sys.argv[1]):
    d = json.load(open(os.path.join(sys.argv[1], f)))["fields"]
    n = 0
    for e in d.get("items", []):
        t = e.get("selectionType", "RANDOM")
        if t in ("DEFINED", 2):
            n += e.get("numberOfObjects", 3)
        else:
            g = e.get("numberOfGoalsObjectsToSpawn", {"y": 33}).get("y", 33) - 1
            o = e.get("numberOfObjectsToSpawn", {"y": 33}).get("y", 33) - 1
            n += (e.get("goalObjects", 1) * (g // 3 * 3) if e.get("isGameGoal") else 0) + e.get("noGoalsObjects", 3) * (o // 3 * 3)
    best = max(best, (n, d["Index"]))
print(best[1])
PY
)
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
echo "largest level: $largest"
taskset -c 0 "$bin" run --headless --level "$largest" --autoplay --bot-pause 60 --profile --max-seconds 64 --data-dir "$data"
