#!/usr/bin/env python3
"""Soak: plays LEVELS levels with the bot in a sanitizer build of kartline (ASan + UBSan),
several bot runs one after another (each plays the boot scene's levels in order, a new seed each
run), and fails on any sanitizer report, a bot error or crash, or memory that keeps growing.

Memory: the resident size of each bot process is sampled while it plays; after the first third of
its run (ASan's quarantine and the caches fill up there) the largest sample may exceed the one of
that first third by at most --rss-growth-mb.

  tools/soak/soak.py --kartline build/asan/kartline [--levels 24] [--seed 1] [--rss-growth-mb 64]

Build the sanitizer game first: cmake --preset asan && cmake --build --preset asan --target kartline
A long soak (2,000 levels, about 84 bot runs of the 24 levels) is the same with --levels 2000.
"""
import argparse
import json
import os
import re
import subprocess
import sys
import tempfile
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
SANITIZER = re.compile(r"ERROR: (Address|Leak|UndefinedBehavior)Sanitizer|runtime error:|SUMMARY: \w+Sanitizer")
# The first report stops the process. A small quarantine lets resident memory settle early, so
# that growth after it is the game's own.
SANITIZER_ENV = {
    "ASAN_OPTIONS": "halt_on_error=1:detect_leaks=1:abort_on_error=0:quarantine_size_mb=32",
    "UBSAN_OPTIONS": "halt_on_error=1:print_stacktrace=1",
}


def rss_kb(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return None


def level_count(kartline, env):
    # The bot's own range check names the number of levels in its error.
    run = subprocess.run([kartline, "bot", "--levels", "0"], env=env, capture_output=True, text=True)
    m = re.search(r"<= B <= (\d+)", run.stdout + run.stderr)
    if not m:
        sys.exit(f"could not learn the number of levels from the bot:\n{(run.stdout + run.stderr)[-1500:]}")
    return int(m.group(1))


def play(kartline, levels, seed, env, sample_seconds):
    """One bot process over levels 1..levels; returns (lines, log, exit code, rss samples)."""
    with tempfile.TemporaryDirectory() as data:
        cmd = [kartline, "bot", "--levels", f"1-{levels}", "--seed", str(seed)]
        proc = subprocess.Popen(cmd, env=dict(env, HOME=data), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, text=True, cwd=data)
        samples = []
        stop = threading.Event()

        def sample():
            while not stop.is_set():
                kb = rss_kb(proc.pid)
                if kb is not None:
                    samples.append(kb)
                stop.wait(sample_seconds)

        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        out, err = proc.communicate()
        stop.set()
        sampler.join()
        return out.splitlines(), err, proc.returncode, samples


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--kartline", default=os.path.join(ROOT, "build/asan/kartline"))
    ap.add_argument("--levels", type=int, default=24, help="levels to play in all")
    ap.add_argument("--seed", type=int, default=1, help="seed of the first bot run; later runs count up")
    ap.add_argument("--rss-growth-mb", type=float, default=64)
    ap.add_argument("--sample-seconds", type=float, default=0.5)
    args = ap.parse_args()
    if args.levels < 1:
        sys.exit("--levels must be at least 1")
    args.kartline = os.path.abspath(args.kartline)  # the bot runs in a scratch folder
    if not os.access(args.kartline, os.X_OK):
        sys.exit(f"{args.kartline}: no such program (build the asan preset first)")

    env = dict(os.environ, **SANITIZER_ENV)
    per_run = level_count(args.kartline, env)
    played, run_index, failures = 0, 0, []
    started = time.monotonic()
    while played < args.levels:
        count = min(per_run, args.levels - played)
        seed = args.seed + run_index
        lines, err, code, samples = play(args.kartline, count, seed, env, args.sample_seconds)
        label = f"run {run_index + 1} (seed {seed}, levels 1-{count})"
        outcomes = []
        for line in lines:
            try:
                outcomes.append(json.loads(line))
            except json.JSONDecodeError:
                pass
        errors = [o for o in outcomes if o.get("outcome") == "error"]
        if SANITIZER.search(err):
            failures.append(f"{label}: sanitizer report\n{err[-4000:]}")
        elif code != 0 and not errors:
            failures.append(f"{label}: exit code {code}\n{err[-2000:]}")
        for o in errors:
            failures.append(f"{label}: level {o.get('level')} ({o.get('scene')}): {o.get('error')}")
        if len(outcomes) < count and code == 0:
            failures.append(f"{label}: {len(outcomes)} of {count} levels reported")
        growth = 0.0
        if len(samples) >= 6:
            settled = max(samples[: len(samples) // 3])
            growth = (max(samples[len(samples) // 3:]) - settled) / 1024
            if growth > args.rss_growth_mb:
                failures.append(f"{label}: resident memory grew by {growth:.0f} MB after the first third "
                                f"(from {settled / 1024:.0f} MB; allowed {args.rss_growth_mb:.0f} MB)")
        peak = max(samples) / 1024 if samples else 0
        done = sum(1 for o in outcomes if o.get("outcome") != "error")
        print(f"{label}: {done}/{count} levels played, peak {peak:.0f} MB, growth after settling "
              f"{growth:.0f} MB", flush=True)
        played += count
        run_index += 1
        if failures:
            break
    minutes = (time.monotonic() - started) / 60
    if failures:
        print("\n".join(failures), file=sys.stderr)
        sys.exit(f"soak failed after {played} levels ({minutes:.1f} min)")
    print(f"soak passed: {played} levels in {minutes:.1f} min, no sanitizer reports, memory flat")


if __name__ == "__main__":
    main()
