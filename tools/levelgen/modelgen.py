#!/usr/bin/env python3
"""Writes the game's own glTF 2.0 models (content/models/*.gltf + .bin).

    tools/levelgen/modelgen.py [CONTENT_DIR]

Low-poly and flat-shaded, one glTF mesh per colour so content can tint each part ("pine.gltf#Crown").
Deterministic: the same files byte for byte on every run.
"""

import json
import math
import os
import random
import struct
import sys


class Part:
    """Flat-shaded triangles: each face gets its own three vertices and normal."""

    def __init__(self, name):
        self.name = name
        self.positions = []
        self.normals = []

    def tri(self, a, b, c):
        u = [b[i] - a[i] for i in range(3)]
        v = [c[i] - a[i] for i in range(3)]
        n = [u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]]
        length = math.sqrt(sum(x * x for x in n)) or 1.0
        n = [x / length for x in n]
        for p in (a, b, c):
            self.positions.append(p)
            self.normals.append(n)

    def frustum(self, sides, y0, r0, y1, r1, twist=0.0):
        """A ring-to-ring band, closed at both ends (a cone when r1 is 0)."""
        ring0 = [(r0 * math.cos(2 * math.pi * k / sides), y0, r0 * math.sin(2 * math.pi * k / sides))
                 for k in range(sides)]
        ring1 = [(r1 * math.cos(2 * math.pi * k / sides + twist), y1, r1 * math.sin(2 * math.pi * k / sides + twist))
                 for k in range(sides)]
        for k in range(sides):
            j = (k + 1) % sides
            self.tri(ring0[k], ring1[k], ring0[j])
            if r1 > 0:
                self.tri(ring0[j], ring1[k], ring1[j])
                self.tri((0, y1, 0), ring1[j], ring1[k])
            self.tri((0, y0, 0), ring0[k], ring0[j])


def pine():
    trunk = Part("Trunk")
    trunk.frustum(6, 0.0, 0.28, 1.4, 0.2)
    crown = Part("Crown")
    # Three stacked tiers, each a little twisted so the silhouette is not a plain cone.
    for i, (y, r, h) in enumerate([(1.0, 1.6, 2.2), (2.2, 1.25, 1.9), (3.3, 0.85, 1.7)]):
        crown.frustum(7, y, r, y + h, 0.0, twist=0.4 * i)
    return [trunk, crown]


def rock():
    """A squashed icosphere with seeded dents."""
    rng = random.Random(7)
    t = (1 + math.sqrt(5)) / 2
    verts = [(-1, t, 0), (1, t, 0), (-1, -t, 0), (1, -t, 0), (0, -1, t), (0, 1, t), (0, -1, -t), (0, 1, -t),
             (t, 0, -1), (t, 0, 1), (-t, 0, -1), (-t, 0, 1)]
    faces = [(0, 11, 5), (0, 5, 1), (0, 1, 7), (0, 7, 10), (0, 10, 11), (1, 5, 9), (5, 11, 4), (11, 10, 2),
             (10, 7, 6), (7, 1, 8), (3, 9, 4), (3, 4, 2), (3, 2, 6), (3, 6, 8), (3, 8, 9), (4, 9, 5), (2, 4, 11),
             (6, 2, 10), (8, 6, 7), (9, 8, 1)]
    # One subdivision, then every vertex pushed in or out a little.
    cache = {}
    verts = [list(v) for v in verts]

    def mid(a, b):
        key = (min(a, b), max(a, b))
        if key not in cache:
            verts.append([(verts[a][i] + verts[b][i]) / 2 for i in range(3)])
            cache[key] = len(verts) - 1
        return cache[key]

    subdivided = []
    for a, b, c in faces:
        ab, bc, ca = mid(a, b), mid(b, c), mid(c, a)
        subdivided += [(a, ab, ca), (b, bc, ab), (c, ca, bc), (ab, bc, ca)]
    shaped = []
    for v in verts:
        length = math.sqrt(sum(x * x for x in v))
        r = 0.5 * (0.82 + 0.3 * rng.random())
        shaped.append((v[0] / length * r * 1.2, max(v[1] / length * r * 0.75, -0.05) + 0.2, v[2] / length * r))
    part = Part("Rock")
    for a, b, c in subdivided:
        part.tri(shaped[a], shaped[b], shaped[c])
    return [part]


def write_model(directory, name, parts):
    blob = bytearray()
    views, accessors, meshes, nodes = [], [], [], []
    for part in parts:
        for values, kind in ((part.positions, "POSITION"), (part.normals, "NORMAL")):
            offset = len(blob)
            for p in values:
                blob += struct.pack("<3f", *p)
            views.append({"buffer": 0, "byteOffset": offset, "byteLength": len(blob) - offset})
            accessor = {"bufferView": len(views) - 1, "componentType": 5126, "count": len(values), "type": "VEC3"}
            if kind == "POSITION":
                accessor["min"] = [round(min(p[i] for p in values), 5) for i in range(3)]
                accessor["max"] = [round(max(p[i] for p in values), 5) for i in range(3)]
            accessors.append(accessor)
        meshes.append({"name": part.name, "primitives": [
            {"attributes": {"POSITION": len(accessors) - 2, "NORMAL": len(accessors) - 1}}]})
        nodes.append({"name": part.name, "mesh": len(meshes) - 1})
    document = {
        "asset": {"version": "2.0", "generator": "kartline modelgen"},
        "scene": 0,
        "scenes": [{"nodes": list(range(len(nodes)))}],
        "nodes": nodes,
        "meshes": meshes,
        "buffers": [{"uri": name + ".bin", "byteLength": len(blob)}],
        "bufferViews": views,
        "accessors": accessors,
    }
    with open(os.path.join(directory, name + ".gltf"), "w") as out:
        json.dump(document, out, indent=1)
        out.write("\n")
    with open(os.path.join(directory, name + ".bin"), "wb") as out:
        out.write(bytes(blob))


def main():
    content = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "..", "content")
    directory = os.path.join(content, "models")
    os.makedirs(directory, exist_ok=True)
    for name, parts in (("pine", pine()), ("rock", rock())):
        write_model(directory, name, parts)
        print(f"models/{name}.gltf: {sum(len(p.positions) // 3 for p in parts)} triangles")


if __name__ == "__main__":
    main()
