#!/usr/bin/env python3
"""Frame costs from the real game: runs kartline headless with --frame-times (the allocation
counter of tools/alloccount preloaded) on a scene and an input script, and reports steady-play
mean, p50 and p99 frame cost, the physics share, allocations per steady frame, and the worst frame
at a level start against the median.

  bench/frame_times.py [--kartline build/bench/kartline] [--scene level1] [--frames 1300]
                       [--input tests/golden/level1-input.txt] [--csv times.csv]
"""
import argparse
import csv
import os
import statistics
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Frames after a scene change that count as its start (loading, Awake and Start spread over them).
START_FRAMES = 5


def percentile(values, p):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(p / 100 * (len(ordered) - 1))))]


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kartline", default=os.path.join(ROOT, "build/bench/kartline"))
    ap.add_argument("--scene", default="level1")
    # Past frame 1000, where the pinned input presses NEXT: the start of level 2 is measured too.
    ap.add_argument("--frames", type=int, default=1300)
    ap.add_argument("--input", default=os.path.join(ROOT, "tests/golden/level1-input.txt"))
    ap.add_argument("--seed", default="7")
    ap.add_argument("--csv", help="keep the per-frame rows here")
    args = ap.parse_args()

    counter = os.path.join(ROOT, "build/alloccount.so")
    if not os.path.exists(counter):
        subprocess.run([os.path.join(ROOT, "tools/alloccount/build.sh"), counter], check=True,
                       stdout=subprocess.DEVNULL)
    with tempfile.TemporaryDirectory() as scratch:
        rows_path = args.csv or os.path.join(scratch, "times.csv")
        env = dict(os.environ, LD_PRELOAD=counter, KL_ALLOC_QUIET="1")
        cmd = [args.kartline, "--headless", "--frames", str(args.frames), "--seed", args.seed,
               "--scene", args.scene, "--data-dir", os.path.join(scratch, "data"),
               "--frame-times", rows_path]
        if args.input:
            cmd += ["--input", args.input]
        run = subprocess.run(cmd, env=env, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"kartline failed ({run.returncode}):\n{run.stderr[-2000:]}")
        with open(rows_path, newline="") as f:
            rows = list(csv.DictReader(f))

    starts, steady = [], []
    since_change, scene = START_FRAMES, None
    for row in rows:
        if row["scene"] != scene:
            scene, since_change = row["scene"], 0
        (starts if since_change < START_FRAMES else steady).append(row)
        since_change += 1
    if not steady:
        sys.exit("no steady frames: run more frames")
    cost = [float(r["total_us"]) for r in steady]
    median = statistics.median(cost)
    physics = sum(float(r["physics_us"]) for r in steady) / max(1e-9, sum(cost))
    allocs = [int(r["allocs"]) for r in steady if r["allocs"] != ""]
    print(f"scene {args.scene}, {len(rows)} frames ({len(steady)} steady)")
    print(f"frame cost: mean {statistics.mean(cost):.1f} us, p50 {median:.1f} us, "
          f"p99 {percentile(cost, 99):.1f} us, physics {100 * physics:.0f} %")
    if allocs:
        print(f"allocations per steady frame: {statistics.mean(allocs):.2f} "
              f"({sum(1 for a in allocs if a)} frames with any)")
    # Each scene's start on its own: the boot scene's loading is not a level start.
    for name in dict.fromkeys(r["scene"] for r in starts):
        worst = max((r for r in starts if r["scene"] == name), key=lambda r: float(r["total_us"]))
        print(f"worst start frame of {name}: {float(worst['total_us']):.0f} us (frame {worst['frame']}) = "
              f"{float(worst['total_us']) / median:.1f} x the median")


if __name__ == "__main__":
    main()
