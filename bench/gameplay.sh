#!/usr/bin/env bash
# Headless gameplay figures on one core, each beside its target with PASS or FAIL:
# - level 34 at seed 4, the heaviest shipped heap (117 items): a 60-second bot run from process
#   start, the level start included (`--profile`: the frame that loads the level and the one that
#   spawns it, every frame after, heap allocations per steady frame, peak memory);
# - level 16 at seed 1 (48 items), a mid-sized heap, the same way.
# Usage: bench/gameplay.sh [path/to/trayful]     (exits 1 when a figure misses its target)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/release/app/trayful}
cpu=${TRAYFUL_BENCH_CPU:-0}
data=$(mktemp -d)
trap 'rm -rf "$data"' EXIT
status=0
for run in "34 4" "16 1"; do
  set -- $run
  rm -rf "$data"/*
  summary=$(taskset -c "$cpu" "$bin" run --headless --level "$1" --seed "$2" --autoplay --bot-pause 60 --profile \
            --max-seconds 64 --data-dir "$data" 2>/dev/null)
  python3 - "$summary" <<'PY' || status=1
import json, sys
s = json.loads(sys.argv[1])
p = s["profile"]
rows = [
    ("level start, costliest frame (ms)", p["level_start_ms"], 4.0),
    ("every frame from the level load on, max (ms)", p["frame_ms_max"], 8.33),
    ("steady frame p99 (ms)", p["frame_ms_p99"], 8.33),
    ("steady frame median (ms)", p["frame_ms_median"], 8.33),
    ("heap allocations per steady frame", p["allocs_per_frame"], 8),
    ("process start to level spawned (ms)", s["spawn_ms"], 500),
]
print(f"level {s['level']} seed {s['seed']}: {s['items']} items, {p['frames']} steady frames, "
      f"{p['draw_calls']} draw calls, peak RSS {p['peak_rss_mb']} MB, result {s['result']}")
failed = False
for name, value, target in rows:
    ok = value <= target
    failed |= not ok
    print(f"  {name:<48} {value:>9.3f}  target <= {target:<6g} {'PASS' if ok else 'FAIL'}")
sys.exit(1 if failed else 0)
PY
done
exit $status
