#!/usr/bin/env bash
# Windowed figures of level 34 at 540x960 under Xvfb (software GL), each beside its target with
# PASS or FAIL: process start to the level spawned and drawn, frame times after the drop, draw
# calls, peak memory. The window is stopped with SIGINT after SECONDS (default 20).
# Usage: bench/window.sh [path/to/trayful] [SECONDS]     (needs xvfb-run)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/release/app/trayful}
seconds=${2:-20}
data=$(mktemp -d)
out=$(mktemp)
trap 'rm -rf "$data" "$out"' EXIT
# The level opens once the consent questions are answered in this data folder.
"$bin" run --headless --level 0 --autoplay --max-seconds 3 --data-dir "$data" >/dev/null 2>&1
xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
  "$1" --level 34 --width 540 --height 960 --profile --data-dir "$2" >"$3" 2>/dev/null &
  pid=$!
  sleep "$4"
  kill -INT $pid
  wait $pid' _ "$bin" "$data" "$out" "$seconds"
python3 - "$(tail -1 "$out")" <<'PY'
import json, sys
s = json.loads(sys.argv[1])
p = s["profile"]
fps = 1000 / p["frame_ms_median"] if p["frame_ms_median"] > 0 else 0
print(f"level 34 windowed 540x960: {p['frames']} frames after the drop, {p['draw_calls']} draw calls, "
      f"{p['allocs_per_frame']} allocations a frame, median {fps:.0f} fps, "
      f"costliest frame {p['frame_ms_max']} ms (level start {p['level_start_ms']} ms)")
failed = False
for name, value, target in [
    ("process start to level spawned and drawn (ms)", s["spawn_ms"], 500),
    ("frame median after the drop (ms): 60 fps", p["frame_ms_median"], 16.7),
    ("frame p99 after the drop (ms): 60 fps", p["frame_ms_p99"], 16.7),
    ("peak RSS, whole process (MB)", p["peak_rss_mb"], 160),
]:
    ok = 0 <= value <= target
    failed |= not ok
    print(f"  {name:<48} {value:>9.1f}  target <= {target:<6g} {'PASS' if ok else 'FAIL'}")
sys.exit(1 if failed else 0)
PY
