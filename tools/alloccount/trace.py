#!/usr/bin/env python3
"""Names the call stacks of a trace written by the allocation counter (KL_ALLOC_TRACE=FILE, see
alloccount.c) and lists them by how often they allocated, most first.

  tools/alloccount/trace.py TRACE [--depth 12] [--top 30] [--frames FIRST-LAST]
"""
import argparse
import bisect
import collections
import subprocess
import sys


LIBRARY_FRAMES = ("operator new", "std::", "void std::", "__gnu_cxx::", "alloccount", "malloc", "libc.so")


def read_trace(path):
    """The allocations and the executable mappings as (start, end, path, load base), from every map
    written into the trace (one as tracing starts, one at exit)."""
    allocs, maps, block = [], set(), None
    with open(path) as f:
        for line in f:
            if block is not None:
                if line.startswith("END"):
                    bases = {}
                    for start, end, perms, name in sorted(block):
                        bases.setdefault(name, start)
                        if "x" in perms:
                            maps.add((start, end, name, bases[name]))
                    block = None
                    continue
                parts = line.split()
                if len(parts) >= 6:
                    start, end = (int(x, 16) for x in parts[0].split("-"))
                    block.append((start, end, parts[1], parts[5]))
            elif line.startswith("MAPS"):
                block = []
            elif line.startswith("A "):
                parts = line.split()
                allocs.append((int(parts[1]), int(parts[2]), tuple(int(a, 16) for a in parts[3:])))
    if not maps:
        sys.exit(f"{path}: no memory map in it (did the program exit normally?)")
    return allocs, sorted(maps)


class Namer:
    """Addresses to 'function [file:line]' through addr2line, one batch per module."""

    def __init__(self, maps):
        self.maps = maps
        self.starts = [m[0] for m in self.maps]
        self.names = {}

    def module(self, addr):
        i = bisect.bisect_right(self.starts, addr) - 1
        if i >= 0 and addr < self.maps[i][1]:
            return self.maps[i][2], self.maps[i][3]
        return None

    def resolve(self, addrs):
        by_module = collections.defaultdict(set)
        for a in addrs:
            mod = self.module(a)
            if mod:
                by_module[mod].add(a)
            else:
                self.names[a] = [f"?? {a:#x}"]
        for (mod, base), group in by_module.items():
            group = sorted(group)
            # Return addresses point after the call: look up the call itself.
            query = "\n".join(f"{a - base - 1:#x}" for a in group) + "\n"
            run = subprocess.run(["addr2line", "-C", "-f", "-i", "-a", "-e", mod], input=query,
                                 capture_output=True, text=True)
            short = mod.rsplit("/", 1)[-1]
            blocks = run.stdout.split("0x")[1:] if run.returncode == 0 else []
            if len(blocks) != len(group):
                for a in group:
                    self.names[a] = [f"{short}+{a - base:#x}"]
                continue
            for a, block in zip(group, blocks):
                lines = block.strip().split("\n")[1:]
                frames = []
                for fn, loc in zip(lines[0::2], lines[1::2]):
                    if fn == "??":
                        frames.append(f"{short}+{a - base:#x}")
                    else:
                        where = loc.rsplit("/", 2)[-2:] if "/" in loc else [loc]
                        frames.append(f"{fn[:110]}  [{'/'.join(where)}]")
                self.names[a] = frames or [f"{short}+{a - base:#x}"]

    def stack(self, addrs):
        out = []
        for a in addrs:
            out.extend(self.names[a])
        return out


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("trace")
    ap.add_argument("--depth", type=int, default=12, help="frames of each stack shown and grouped by")
    ap.add_argument("--top", type=int, default=30)
    ap.add_argument("--frames", help="only these frames, FIRST-LAST")
    ap.add_argument("--split", action="store_true",
                    help="only count per frame what the program's own code allocated and what the "
                         "libraries it calls (the GL driver, X11, SDL) allocated inside those calls")
    ap.add_argument("--only", help="only stacks with a frame containing this text")
    ap.add_argument("--sites", action="store_true",
                    help="group by the first frame of the program's own code (a library's allocations "
                         "under the call that made them) instead of by the top of the stack")
    args = ap.parse_args()

    allocs, maps = read_trace(args.trace)
    if args.frames:
        first, last = (int(x) for x in args.frames.split("-"))
        allocs = [a for a in allocs if first <= a[0] <= last]
    if not allocs:
        print("no allocations traced")
        return
    namer = Namer(maps)
    namer.resolve({addr for _, _, stack in allocs for addr in stack})

    frames = {a[0] for a in allocs}
    span = max(frames) - min(frames) + 1
    if args.split:
        runtime = ("libc.so", "libstdc++", "libgcc", "ld-linux", "alloccount")
        own = libs = 0
        for _, _, stack in allocs:
            # The executable is where the stack starts (_start); the first frame outside the C and
            # C++ runtimes says who asked.
            exe = namer.module(stack[-1]) if stack else None
            caller = next((m for m in map(namer.module, stack)
                           if m and not any(r in m[0] for r in runtime)), None)
            if caller and exe and caller[0] == exe[0]:
                own += 1
            else:
                libs += 1
        print(f"frames {min(frames)}-{max(frames)}: {own / span:.2f} per frame by the program's code, "
              f"{libs / span:.2f} by the libraries it calls")
        return
    groups = collections.defaultdict(list)
    for frame, size, stack in allocs:
        # Drop the library frames at the top of a stack (operator new, a container's allocate): the
        # first frame of the program's own says where.
        named = namer.stack(stack)
        while len(named) > 1 and (named[0].startswith(LIBRARY_FRAMES) or "[bits/" in named[0]
                                  or "[ext/" in named[0]):
            named.pop(0)
        if args.only and not any(args.only in n for n in named):
            continue
        if args.sites:
            own = next((i for i, n in enumerate(named) if n.startswith(("kl::", "main "))), None)
            lib = named[0] if own else ""
            named = ([f"(in {lib.split('+')[0]})"] if own and "[" not in lib else []) + named[own or 0:]
        groups[tuple(named[: args.depth])].append((frame, size))
    print(f"{len(allocs)} allocations in frames {min(frames)}-{max(frames)} "
          f"({len(allocs) / span:.2f} per frame over {span} frames)\n")
    for key, hits in sorted(groups.items(), key=lambda kv: -len(kv[1]))[: args.top]:
        in_frames = sorted({f for f, _ in hits})
        sizes = sorted({s for _, s in hits})
        print(f"{len(hits)} allocations ({len(hits) / span:.2f}/frame) in {len(in_frames)} frames "
              f"(first {in_frames[0]}), sizes {sizes[:6]}{'...' if len(sizes) > 6 else ''}")
        for name in key:
            print(f"    {name}")
        print()


if __name__ == "__main__":
    main()
