#!/usr/bin/env python3
"""Builds the level gallery: an offscreen screenshot of every level and docs/levels.md.

    tools/gallery/gallery.py KARTLINE [--levels A-B]

KARTLINE is the built game. Each level is opened with --scene, held from the tap until its first
hazard is in view, and saved as PNG; the picture is halved to 270x480 and written to
docs/levels/levelN.png. The page lists each level's theme, length and hazards from the level table
that tools/levelgen writes (tools/levelgen/levels.json) and, for the hand-made levels 1-3, from
their scenes. Needs a display or Mesa's offscreen driver (SDL_VIDEODRIVER=offscreen is set).
"""

import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
SPEED = 50.0  # the rider's full speed, units per second


# --- pictures -------------------------------------------------------------------------------------

sys.path.insert(0, os.path.join(SOURCE, "tools", "shopgen"))
from pictures import read_png  # noqa: E402  (the shop's picture tool reads the game's screenshots too)


def halve(width, height, channels, rows):
    """Box filter to half size, RGB out; colours rounded to 5 bits so the PNG packs small."""
    out = []
    for y in range(0, height - 1, 2):
        r0, r1 = rows[y], rows[y + 1]
        line = bytearray()
        for x in range(0, width - 1, 2):
            i, j = x * channels, (x + 1) * channels
            for k in range(3):
                v = (r0[i + k] + r0[j + k] + r1[i + k] + r1[j + k] + 2) // 4
                line.append(min(255, (v + 4) & ~7))
        out.append(line)
    return width // 2, height // 2, out


def write_png(path, width, height, rows):
    # Filter "up" on every row after the first: flat areas become zeros.
    filtered = bytearray()
    previous = bytearray(width * 3)
    for y, line in enumerate(rows):
        filtered.append(2)
        filtered += bytes((line[x] - previous[x]) & 255 for x in range(len(line)))
        previous = line

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(bytes(filtered), 9)))
        f.write(chunk(b"IEND", b""))


# --- the levels -----------------------------------------------------------------------------------

def level_scenes():
    with open(os.path.join(SOURCE, "content", "scenes", "boot.json")) as f:
        boot = json.load(f)
    for o in boot["objects"]:
        for c in o.get("components", []):
            if c.get("type") == "LevelManagerV2":
                return c["fields"]["scenes"]
    raise SystemExit("the boot scene has no level list")


def speed_pads_of_scene(path):
    with open(os.path.join(SOURCE, "content", path)) as f:
        scene = json.load(f)
    return sum(1 for o in scene["objects"] if o.get("prefab") == "prefabs/speed_pad.json")


def hazards_of_scene(path):
    with open(os.path.join(SOURCE, "content", path)) as f:
        scene = json.load(f)
    kinds = set()
    for o in scene["objects"]:
        prefab = o.get("prefab", "")
        if prefab.startswith(("prefabs/obstacles/", "prefabs/enemies/")):
            kinds.add(os.path.splitext(os.path.basename(prefab))[0])
    return sorted(kinds)


def describe(levels_table):
    table = {entry["scene"]: entry for entry in levels_table}
    rows = []
    for number, scene in enumerate(level_scenes(), start=1):
        entry = table.get(scene)
        if entry:
            first = entry["hazardDistances"][0] if entry["hazardDistances"] else 60
            rows.append({"number": number, "scene": scene, "theme": entry["theme"], "length": entry["length"],
                         "hazards": entry["hazards"], "count": entry["hazardCount"], "first": first})
        else:
            rows.append({"number": number, "scene": scene, "theme": "Meadow", "length": None,
                         "hazards": hazards_of_scene(scene), "count": None, "first": 45})
    return rows


def shoot(kartline, row, out_png):
    name = os.path.splitext(os.path.basename(row["scene"]))[0]
    # Hold from the tap until the first hazard is about 25 units ahead.
    hold_frames = max(30, int((row["first"] - 25) / SPEED * 60))
    with tempfile.TemporaryDirectory() as scratch:
        script = os.path.join(scratch, "input.txt")
        with open(script, "w") as f:
            f.write(f"30 tap\n60 hold {hold_frames}\n")
        shot = os.path.join(scratch, "shot.png")
        env = dict(os.environ, SDL_VIDEODRIVER=os.environ.get("SDL_VIDEODRIVER", "offscreen"))
        subprocess.run([kartline, "--scene", name, "--screenshot", shot, "--frames", str(60 + hold_frames + 20),
                        "--input", script, "--ads", "off", "--data-dir", os.path.join(scratch, "data")],
                       check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        write_png(out_png, *halve(*read_png(shot)))


def title(kind):
    return kind.replace("_", " ")


def page(rows):
    lines = [
        "# Levels",
        "",
        "Generated by `tools/gallery/gallery.py` from the shipped levels (do not edit by hand). Levels 4-24 and",
        "the stress level come from `tools/levelgen`; levels 1-3 are hand-made. Each picture is an offscreen",
        "frame of the level, held from the tap until its first hazard is in view.",
        "",
        "| Level | Theme | Length | Hazards | Speed pads | Picture |",
        "| --- | --- | --- | --- | --- | --- |",
    ]
    for row in rows:
        length = f"{row['length']} m (~{row['length'] / SPEED:.0f} s)" if row["length"] else "short (tutorial)"
        hazards = ", ".join(title(k) for k in row["hazards"])
        if row["count"]:
            hazards += f" ({row['count']} in all)"
        lines.append(f"| {row['number']} | {row['theme']} | {length} | {hazards} | {speed_pads_of_scene(row['scene'])} | "
                     f"![Level {row['number']}](levels/level{row['number']}.png) |")
    lines += ["", "The stress level (`--scene stress`, not one of the levels) carries ten times the waiting karts",
              "and hazards of an ordinary level, for benchmarks.", ""]
    return "\n".join(lines)


def main():
    if len(sys.argv) < 2:
        raise SystemExit("usage: gallery.py KARTLINE [--levels A-B]")
    kartline = os.path.abspath(sys.argv[1])
    first, last = 1, 10 ** 6
    if len(sys.argv) == 4 and sys.argv[2] == "--levels":
        first, last = (int(v) for v in sys.argv[3].split("-"))
    with open(os.path.join(SOURCE, "tools", "levelgen", "levels.json")) as f:
        rows = describe(json.load(f)["levels"])
    os.makedirs(os.path.join(SOURCE, "docs", "levels"), exist_ok=True)
    for row in rows:
        if first <= row["number"] <= last:
            out = os.path.join(SOURCE, "docs", "levels", f"level{row['number']}.png")
            shoot(kartline, row, out)
            print(f"docs/levels/level{row['number']}.png: {os.path.getsize(out) // 1024} KB")
    with open(os.path.join(SOURCE, "docs", "levels.md"), "w") as f:
        f.write(page(rows))


if __name__ == "__main__":
    main()
