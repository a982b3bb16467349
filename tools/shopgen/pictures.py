#!/usr/bin/env python3
"""Renders the shop's tile pictures from the product models: each model stands alone in a small
scene, the game renders it offscreen, and the middle of the frame is cut out and scaled down.

    python3 tools/shopgen/pictures.py BUILD_DIR/kartline      # from the checkout's root

Needs SDL_VIDEODRIVER=offscreen (set here) and nothing else; PNGs are read and written by hand.
"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENT = os.path.join(ROOT, "content")
OUT = os.path.join(CONTENT, "prefabs", "shop", "pictures")
KINDS = 27
SIZE = 128


def read_png(path):
    data = open(path, "rb").read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n", path
    pos, idat, width = 8, b"", 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            assert depth == 8 and colour in (2, 6), "8-bit RGB(A) only"
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw = zlib.decompress(idat)
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b = prev[i]
            c = prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


def write_png(path, size, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    open(path, "wb").write(png)


def cut(shot, out):
    width, height, ch, rows = read_png(shot)
    side = min(width, height) * 3 // 4
    x0, y0 = (width - side) // 2, (height - side) // 2
    pixels = []
    for y in range(SIZE):
        row = bytearray()
        for x in range(SIZE):
            acc = [0, 0, 0]
            sx, sy = x0 + x * side // SIZE, y0 + y * side // SIZE
            step = max(1, side // SIZE)
            n = 0
            for dy in range(0, step, 2):
                line = rows[sy + dy]
                for dx in range(0, step, 2):
                    i = (sx + dx) * ch
                    acc[0] += line[i]; acc[1] += line[i + 1]; acc[2] += line[i + 2]
                    n += 1
            row += bytes([acc[0] // n, acc[1] // n, acc[2] // n, 255])
        pixels.append(row)
    write_png(out, SIZE, pixels)


def scene(model, is_cart):
    eye = [0, 2.0, -4.6] if is_cart else [0, 1.05, -3.6]
    return {"format": 1, "objects": [
        {"name": "Camera", "transform": {"position": eye, "rotation": [20 if is_cart else 6, 0, 0]},
         "components": [{"type": "Camera", "fields": {"fieldOfView": 52, "clearFlags": "SolidColor",
                                                      "backgroundColor": "#2b3a55" if is_cart else "#5a3d5c"}}]},
        {"name": "Sun", "transform": {"rotation": [40, -35, 0]}, "components": [{"type": "Light"}]},
        {"name": "Model", "transform": {"position": [0, 0.05 if is_cart else 0.15, 0],
                                        "rotation": [0, 145 if is_cart else 160, 0]},
         "children": [{"prefab": model, "name": "Look"}]},
    ]}


def main():
    binary = os.path.abspath(sys.argv[1])
    os.makedirs(OUT, exist_ok=True)
    work = tempfile.mkdtemp(prefix="shop-pictures-")
    try:
        shutil.copytree(CONTENT, os.path.join(work, "content"))
        jobs, names = [], []
        for n in range(1, KINDS + 1):
            for is_cart, model, name in ((True, "prefabs/karts/carts/cart_%d.json" % n, "cart_%d" % n),
                                         (False, "prefabs/karts/riders/skin_%d_1.json" % n, "skin_%d" % n)):
                json.dump(scene(model, is_cart), open(os.path.join(work, "content", "scenes", "pic_%s.json" % name), "w"))
                names.append(name)
        json.dump({"format": 1, "scenes": ["scenes/boot.json"] + ["scenes/pic_%s.json" % n for n in names]},
                  open(os.path.join(work, "content", "build.json"), "w"))
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen")

        def render(name):
            shot = os.path.join(work, name + ".png")
            data = tempfile.mkdtemp(dir=work)
            subprocess.run([binary, "--content", os.path.join(work, "content"), "--scene", "pic_" + name,
                            "--frames", "3", "--screenshot", shot, "--data-dir", data],
                           check=True, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            cut(shot, os.path.join(OUT, name + ".png"))
            return name

        with ThreadPoolExecutor(3) as pool:
            for name in pool.map(render, names):
                print("picture", name)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
