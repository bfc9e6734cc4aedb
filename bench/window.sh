#!/usr/bin/env bash
# Windowed figures of a level (default 34) at 540x960 under Xvfb (software GL), each beside its
# target with PASS or FAIL: process start to the level spawned and drawn, frame times after the
# drop, draw calls, peak memory, and the frame against the minimal GL program
# (bench/minimal_gl: SDL2 and GL only) drawing the game's last frame again, the same meshes,
# instances and pixels. The game and the minimal program take turns, ROUNDS times (default 2);
# each game window is stopped with SIGINT after SECONDS (default 20) and writes its last frame
# for the minimal program, which then draws it for SECONDS too. PIN runs all of it (Xvfb
# included) under a CPU set, e.g. PIN="taskset -c 0,1" for a 2-core machine; FPS is the frame rate
# the frame figures are held to (default 60; 30 is the target on 2 cores).
# Usage: [ROUNDS=N] [PIN=...] [FPS=N] bench/window.sh [path/to/trayful] [SECONDS] [LEVEL]   (needs xvfb-run)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
bin=${1:-$root/build/release/app/trayful}
minimal=$(dirname "$bin")/../bench/trayful_minimal_gl
seconds=${2:-20}
level=${3:-34}
rounds=${ROUNDS:-2}
pin=${PIN:-}
[ -x "$minimal" ] || { echo "bench/window.sh: $minimal is missing (build the release preset with its benchmarks)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The level opens once the consent questions are answered in this data folder.
"$bin" run --headless --level 0 --autoplay --max-seconds 3 --data-dir "$work/data" >/dev/null 2>&1
for round in $(seq "$rounds"); do
  # shellcheck disable=SC2086
  $pin xvfb-run -a -s "-screen 0 1280x1024x24" bash -c '
    "$1" --level "$5" --width 540 --height 960 --profile --capture-frame "$6" --data-dir "$2" >"$3" 2>/dev/null &
    pid=$!
    sleep "$4"
    kill -INT $pid
    wait $pid
    "$7" "$6" "$4" >"$8"' _ "$bin" "$work/data" "$work/game$round.json" "$seconds" "$level" "$work/frame.capture" \
    "$minimal" "$work/minimal$round.json"
done
python3 - "$work" "$rounds" "$level" "$pin" "${FPS:-60}" <<'PY'
import json, statistics, sys
work, rounds, level, pin, fps_target = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])
frame_target = round(1000 / fps_target, 1)
games = [json.loads(open(f"{work}/game{r}.json").read().splitlines()[-1]) for r in range(1, rounds + 1)]
minimals = [json.loads(open(f"{work}/minimal{r}.json").read().splitlines()[-1]) for r in range(1, rounds + 1)]
for r, (s, m) in enumerate(zip(games, minimals), 1):
    p = s["profile"]
    fps = 1000 / p["frame_ms_median"] if p["frame_ms_median"] > 0 else 0
    print(f"round {r}, level {level} windowed 540x960{' under ' + pin if pin else ''}: {p['frames']} frames after the drop, "
          f"{p['draw_calls']} draw calls, {p['allocs_per_frame']} allocations a frame, median {p['frame_ms_median']} ms "
          f"({fps:.0f} fps), p99 {p['frame_ms_p99']} ms, costliest frame {p['frame_ms_max']} ms (level start "
          f"{p['level_start_ms']} ms); minimal GL program: median {m['frame_ms_median']} ms, p99 {m['frame_ms_p99']} ms"
          f"{' (shadow map every frame, as the game drew it)' if m['shadow_every_frame'] else ''}")
ratio = statistics.median(s["profile"]["frame_ms_median"] / m["frame_ms_median"] for s, m in zip(games, minimals))
median = lambda key: statistics.median(s["profile"][key] for s in games)
failed = False
for name, value, target in [
    ("process start to level spawned and drawn (ms)", statistics.median(s["spawn_ms"] for s in games), 500),
    (f"frame median after the drop (ms): {fps_target:g} fps", median("frame_ms_median"), frame_target),
    (f"frame p99 after the drop (ms): {fps_target:g} fps", median("frame_ms_p99"), frame_target),
    ("frame median vs the minimal GL program (x)", ratio, 1.5),
    ("peak RSS, whole process (MB)", max(s["profile"]["peak_rss_mb"] for s in games), 160),
]:
    ok = 0 <= value <= target
    failed |= not ok
    print(f"  {name:<48} {value:>9.2f}  target <= {target:<6g} {'PASS' if ok else 'FAIL'}")
sys.exit(1 if failed else 0)
PY
