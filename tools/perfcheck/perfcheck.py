#!/usr/bin/env python3
"""Instructions per frame of a fixed headless run on the main thread, counted by callgrind, against
the committed baseline (tools/perfcheck/baseline.json). Fails when the run costs more than 5 % above
it. The loader's worker is left out: what it prepares (the next level's document and road) costs no
frame its time, and when it runs depends on the scheduler.

The run is the pinned level-1 run (tests/golden): boot, then the train held along level 1. It is
run twice, to frame FIRST and to frame LAST, and the difference divided by LAST - FIRST is the
cost of a frame of held play: the boot and loading cost the same in both runs and drop out.

  tools/perfcheck/perfcheck.py [--kartline build/default/kartline]   check against the baseline
  tools/perfcheck/perfcheck.py --update                               measure and write the baseline

Update the baseline on purpose only (a change that is meant to cost more, or one that made the
game cheaper: the new figure then guards the gain), and say why in the commit message.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
BASELINE = os.path.join(ROOT, "tools/perfcheck/baseline.json")
INPUT = os.path.join(ROOT, "tests/golden/level1-input.txt")
# Both ends inside the held stretch of level 1 (frames 60 to 860 of the input script).
FIRST, LAST = 200, 700
TOLERANCE = 0.05


def instructions(kartline, frames):
    with tempfile.TemporaryDirectory() as scratch:
        cmd = ["valgrind", "--tool=callgrind", "--separate-threads=yes", "--dump-instr=no",
               f"--callgrind-out-file={scratch}/out", kartline, "--headless",
               "--frames", str(frames), "--seed", "7", "--input", INPUT, "--content",
               os.path.join(ROOT, "content"), "--data-dir", os.path.join(scratch, "data")]
        run = subprocess.run(cmd, capture_output=True, text=True)
        if run.returncode != 0:
            sys.exit(f"the run under callgrind failed ({run.returncode}):\n{run.stderr[-2000:]}")
        # One file per thread; the first is the main thread's.
        try:
            with open(f"{scratch}/out-01") as f:
                m = re.search(r"^totals:\s*(\d+)", f.read(), re.MULTILINE)
        except OSError as e:
            sys.exit(f"callgrind wrote no count for the main thread ({e}):\n{run.stderr[-2000:]}")
        if not m:
            sys.exit("callgrind's file for the main thread has no totals line")
        return int(m.group(1))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kartline", default=os.path.join(ROOT, "build/default/kartline"))
    ap.add_argument("--update", action="store_true", help="write the measured figure as the baseline")
    args = ap.parse_args()
    if not os.access(args.kartline, os.X_OK):
        sys.exit(f"{args.kartline}: no such program (build it first)")
    if subprocess.run(["valgrind", "--version"], capture_output=True).returncode != 0:
        sys.exit("valgrind is not installed")

    per_frame = (instructions(args.kartline, LAST) - instructions(args.kartline, FIRST)) / (LAST - FIRST)
    print(f"held level 1: {per_frame:,.0f} instructions per frame (frames {FIRST}-{LAST})")
    if args.update:
        with open(BASELINE, "w") as f:
            json.dump({"run": "tests/golden/level1-input.txt, seed 7", "frames": [FIRST, LAST],
                       "instructionsPerFrame": round(per_frame)}, f, indent=1)
            f.write("\n")
        print(f"baseline written: {os.path.relpath(BASELINE, ROOT)}")
        return
    try:
        with open(BASELINE) as f:
            baseline = json.load(f)["instructionsPerFrame"]
    except (OSError, ValueError, KeyError, TypeError) as e:
        sys.exit(f"{os.path.relpath(BASELINE, ROOT)}: no baseline to compare with ({e}); run with --update")
    change = per_frame / baseline - 1
    print(f"baseline {baseline:,} instructions per frame: {100 * change:+.1f} %")
    if change > TOLERANCE:
        sys.exit(f"a frame costs {100 * change:.1f} % more than the baseline (at most "
                 f"{100 * TOLERANCE:.0f} %): find the cause, or update the baseline on purpose (--update)")


if __name__ == "__main__":
    main()
