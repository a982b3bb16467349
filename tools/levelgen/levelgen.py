#!/usr/bin/env python3
"""Generates levels 4..24, the stress level and the prop prefabs, so the level set stays consistent.

    tools/levelgen/levelgen.py ROADGEN [CONTENT_DIR]

ROADGEN is the built roadgen tool. For each level it designs a road (straight hazard zones between
banked turns and hills), writes its description to tools/roadgen/roads/, bakes it with roadgen, reads
the baked road back and lays hazards, waiting karts and props along the real curve. Everything is
seeded by the level number: the same files on every run. Levels 1-3 are hand-made and left alone.

The levels' table (theme, hazards) is written to tools/levelgen/levels.json for the gallery.
"""

import json
import math
import os
import random
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
FIRST, LAST = 4, 24
STEP = 25.0  # road length between control points

# Six themes of four levels each (levels 1-4, 5-8, ...). Sky is the camera's clear colour.
THEMES = [
    {"name": "Meadow", "ground": "#8BD16B", "sky": "#A9D8F7", "light": 0.85, "ambient": "#B7B4B4",
     "props": ["pine", "tree_round", "fence", "rock"]},
    {"name": "Seaside", "ground": "#EBD9A2", "sky": "#B4E5F4", "light": 0.9, "ambient": "#BDB8AE",
     "props": ["palm", "hut", "rock", "fence"]},
    {"name": "Autumn", "ground": "#C7B45E", "sky": "#F4DDBE", "light": 0.85, "ambient": "#C2AE9C",
     "props": ["tree_autumn", "hay", "fence", "pine"]},
    {"name": "Canyon", "ground": "#E0A66B", "sky": "#F6E0BE", "light": 0.95, "ambient": "#C9A88A",
     "props": ["cactus", "rock_red", "mesa", "rock_red"]},
    {"name": "Snowfield", "ground": "#EEF3F8", "sky": "#D6E6F4", "light": 0.8, "ambient": "#B9C4D2",
     "props": ["pine_snow", "snowman", "rock", "pine_snow"]},
    {"name": "Stadium", "ground": "#6FA85A", "sky": "#CFC6EE", "light": 0.8, "ambient": "#ABA6C4",
     "props": ["stand", "floodlight", "flag", "stand"]},
]

OBSTACLES = ["cones", "bowling", "barricade", "single_fan", "bowling_loop", "fan", "boxing"]
ENEMIES = ["ball_roll", "piston", "pendulum", "lock", "ball_bounce", "move_and_turn", "path_follower",
           "basketball"]
PREFAB = {k: f"prefabs/obstacles/{k}.json" for k in OBSTACLES}
PREFAB.update({k: f"prefabs/enemies/{k}.json" for k in ENEMIES})
TITLE = {k: k.replace("_", " ").title() for k in OBSTACLES + ENEMIES}
# How far each hazard reaches from the road's centre line, to keep props clear of it.
REACH = {"fan": 5, "bowling": 7, "bowling_loop": 7, "piston": 8, "basketball": 6}

# The speed pad prefab arrives from another part of the game; levels lay it when it exists.
SPEED_PAD = "prefabs/speed_pad.json"


def theme_of(level):
    return THEMES[(level - 1) // 4]


# --- the curriculum -------------------------------------------------------------------------------

def hazard_plan(level, rng):
    """The hazards of a level, in road order. Early levels teach one kind; later ones mix them all."""
    kinds = OBSTACLES + ENEMIES
    if level <= 6:
        # One hazard kind per level, repeated so holding and lifting is learnt.
        kind = {4: "cones", 5: "bowling", 6: "single_fan"}[level]
        return [kind] * 5
    if level <= 10:
        pair = {7: ["barricade", "ball_roll"], 8: ["fan", "piston"], 9: ["boxing", "pendulum"],
                10: ["bowling_loop", "lock"]}[level]
        return [pair[i % 2] for i in range(7)]
    if level <= 16:
        # Three or four kinds, new enemies brought in one by one.
        sets = {11: ["ball_bounce", "cones", "boxing"], 12: ["move_and_turn", "barricade", "bowling"],
                13: ["path_follower", "single_fan", "piston"], 14: ["basketball", "fan", "ball_roll"],
                15: ["lock", "bowling_loop", "pendulum", "cones"],
                16: ["ball_bounce", "move_and_turn", "barricade", "boxing"]}[level]
        count = 8 + (level - 11) // 2
        return [sets[i % len(sets)] for i in range(count)]
    # The last levels combine every kind: each kind at least once over levels 17-24, and denser.
    count = 10 + (level - 17) // 2
    start = (level - 17) * 5
    picked = [kinds[(start + i) % len(kinds)] for i in range(count)]
    rng.shuffle(picked)
    return picked


# --- the road -------------------------------------------------------------------------------------

class RoadDesigner:
    """Control points: straight, flat hazard zones joined by banked turns and hills."""

    def __init__(self, rng):
        self.rng = rng
        self.points = [[0.0, 0.0, 0.0, 0.0]]
        self.heading = 0.0
        self.zones = []  # (first point index, last point index)

    def advance(self, turn, height, bank):
        self.heading = max(-70.0, min(70.0, self.heading + turn))
        x, _, z, _ = self.points[-1]
        h = math.radians(self.heading)
        self.points.append([x + math.sin(h) * STEP, height, z + math.cos(h) * STEP, bank])

    def straight(self, count):
        y = self.points[-1][1]
        for _ in range(count):
            self.advance(0, y, 0)

    def zone(self):
        first = len(self.points) - 1
        self.straight(3)
        self.zones.append((first, len(self.points) - 1))

    def transition(self, hilly, target_height=None, target_heading=None):
        rng = self.rng
        count = rng.randint(4, 6)
        y0 = self.points[-1][1]
        if target_height is None:
            target_height = rng.choice([0.0, 3.0, 6.0, 9.0]) if hilly else y0
        if target_heading is None:
            target_heading = max(-60.0, min(60.0, self.heading + rng.choice([-1, 1]) * rng.uniform(35, 80)))
        turn_total = target_heading - self.heading
        for i in range(1, count + 1):
            t = i / count
            s = t * t * (3 - 2 * t)  # smooth start and end of the climb
            y = y0 + (target_height - y0) * s
            turn = turn_total * (math.sin(math.pi * t) * math.pi / 2) / count
            bank = max(-14.0, min(14.0, turn * 0.9))
            if i == count:
                bank = 0.0
            self.advance(turn, round(y, 2), round(bank, 1))
        self.points[-1][1] = target_height

    def finish(self):
        # Back to the ground, facing straight on, for the end road.
        self.transition(False, target_height=0.0, target_heading=0.0)
        self.straight(2)
        self.lift_feet()

    def lift_feet(self):
        # A slope meeting the flat undershoots between points: lift the flat point at its foot a little.
        # The first stretch stays flat: the rider starts there standing straight up.
        ys = [p[1] for p in self.points]
        for i in range(3, len(ys) - 1):
            if ys[i] == 0 and (ys[i - 1] > 0.5 or ys[i + 1] > 0.5):
                self.points[i][1] = 0.15

    def description(self, name, segment_points):
        segments, start = [], 0
        while start < len(self.points) - 1:
            end = min(len(self.points) - 1, start + segment_points)
            if len(self.points) - 1 - end < 3:
                end = len(self.points) - 1
            chunk = self.points[start if not segments else start + 1:end + 1]
            segments.append({"points": [[round(v, 2) for v in (p if p[3] else p[:3])] for p in chunk]})
            start = end
        return {
            "name": name,
            "width": 6,
            "normalSpacing": 1,
            "playerChildren": [
                {"name": "Body", "components": [{"type": "SphereCollider", "fields": {"radius": 0.6}}]},
                {"prefab": "prefabs/karts/kart_train.json", "name": "Kart Train"},
            ],
            "segments": segments,
        }


def hazards_per_zone(level, count):
    if count > 40:
        return 3  # the stress level
    return 1 if level < 13 else 2


def design(level, rng, hazards, target_length):
    road = RoadDesigner(rng)
    road.straight(3)
    slots = []
    per_zone = hazards_per_zone(level, len(hazards))
    zones = -(-len(hazards) // per_zone)
    # Zones spread evenly over the road, turns and hills between them.
    for i in range(zones):
        goal = (i + 1) * (target_length - 150) / (zones + 0.5)
        road.transition(hilly=rng.random() < 0.6)
        while (len(road.points) + 5) * STEP < goal:
            road.transition(hilly=rng.random() < 0.6)
        road.zone()
        slots.append(road.zones[-1])
    while len(road.points) * STEP < target_length - 150:
        road.transition(hilly=rng.random() < 0.7)
    road.finish()
    return road, slots


def bake(roadgen, level_name, description):
    source = os.path.join(SOURCE, "tools", "roadgen", "roads", level_name + ".json")
    with open(source, "w") as out:
        json.dump(description, out, indent=2)
        out.write("\n")
    prefab = os.path.join(SOURCE, "content", "prefabs", "roads", level_name + ".json")
    subprocess.run([roadgen, source, prefab], check=True, stdout=subprocess.DEVNULL)
    with open(prefab) as f:
        baked = json.load(f)
    samples = []  # (segment, distance in segment, point, normal)
    for s, entry in enumerate(baked["objects"][0]["components"][0]["fields"]["allPaths"]):
        path = entry["path"]
        for k, (p, n) in enumerate(zip(path["pointsForRoadNormals"], path["roadNormals"])):
            samples.append((s, k + 1.0, p, n))
    return samples


# --- placing along the road -----------------------------------------------------------------------

class Track:
    """The baked road, sampled every unit, looked up by distance from the start."""

    def __init__(self, samples):
        self.samples = samples

    def at(self, d):
        i = max(0, min(len(self.samples) - 2, int(d)))
        p, q = self.samples[i][2], self.samples[i + 1][2]
        forward = [q[k] - p[k] for k in range(3)]
        length = math.sqrt(sum(v * v for v in forward)) or 1.0
        forward = [v / length for v in forward]
        return p, forward, self.samples[i][3]

    def length(self):
        return len(self.samples)

    def distance_of(self, point):
        best, best_d = 1e18, 0
        for i, s in enumerate(self.samples):
            d2 = (s[2][0] - point[0]) ** 2 + (s[2][2] - point[2]) ** 2
            if d2 < best:
                best, best_d = d2, i
        return best_d

    def clearance(self, x, z):
        return min(math.hypot(s[2][0] - x, s[2][2] - z) for s in self.samples[::2])


def yaw(forward):
    return round(math.degrees(math.atan2(forward[0], forward[2])), 2)


def rnd(v):
    return [round(c, 2) for c in v]


def place(prefab, name, position, rotation_y=None, scale=None, extra=None):
    o = {"prefab": prefab, "name": name, "transform": {"position": rnd(position)}}
    if rotation_y is not None:
        o["transform"]["rotation"] = [0, rotation_y, 0]
    if scale is not None:
        o["transform"]["scale"] = rnd(scale)
    if extra:
        o.update(extra)
    return o


def lay_level(level, rng, road, slots, hazards, track, stress=False):
    objects, used = [], []
    zone_distances = []
    for first, last in slots:
        a = track.distance_of(road.points[first + 1])
        b = track.distance_of(road.points[last - 1])
        zone_distances.append((a, b))

    queue = list(hazards)
    counts = {}
    per_zone = hazards_per_zone(level, len(hazards))
    hazard_at = []
    for a, b in zone_distances:
        here = queue[:per_zone]
        del queue[:per_zone]
        spots = [(a + b) / 2] if len(here) == 1 else [a + (b - a) * i / (len(here) - 1) for i in range(len(here))]
        for kind, d in zip(here, spots):
            p, f, _ = track.at(d)
            counts[kind] = counts.get(kind, 0) + 1
            objects.append(place(PREFAB[kind], f"{TITLE[kind]} {counts[kind]}", p, yaw(f)))
            hazard_at.append((d, REACH.get(kind, 6)))
            used.append(kind)

    # Waiting karts: a group before each hazard zone, lone karts on the turns and hills between.
    karts = 0

    def kart(d):
        nonlocal karts
        p, _, n = track.at(d)
        karts += 1
        objects.append(place("prefabs/karts/kart.json", f"Waiting Kart {karts}",
                             [p[0] + n[0] * 0.5, p[1] + n[1] * 0.5, p[2] + n[2] * 0.5]))

    group = 3 if level < 12 else 4
    for i, (a, _) in enumerate(zone_distances):
        start = a - 16 - 2 * group
        if start > 20:
            for j in range(group):
                kart(start + 2 * j)
        if i + 1 < len(zone_distances):
            nxt = zone_distances[i + 1][0]
            after = zone_distances[i][1] + 14
            if nxt - after > 50 and rng.random() < 0.8:
                kart((after + nxt - 30) / 2)
    if stress:
        # Every unit of road with a waiting kart somewhere: ten times an ordinary level.
        d = 30.0
        while karts < 300 and d < track.length() - 40:
            kart(d)
            d += (track.length() - 70) / 300

    # Speed pads on the straight just past every other hazard zone, from the third level of the set
    # (when the pad exists in the content). Chest keys are still to come: their slot is the same
    # straight of the remaining zones.
    pads = []
    if level >= 6 and os.path.exists(os.path.join(SOURCE, "content", SPEED_PAD)):
        for i in range(len(zone_distances) - 1):
            if i % 2 == 0:
                d = zone_distances[i][1] + 11
                p, f, _ = track.at(d)
                pitch = round(-math.degrees(math.asin(max(-1.0, min(1.0, f[1])))), 2)
                o = place(SPEED_PAD, f"Speed Pad {len(pads) + 1}", p)
                o["transform"]["rotation"] = [pitch, yaw(f), 0]
                pads.append(o)
    objects += pads
    return objects, used, karts, hazard_at


def props(level, rng, track, hazard_at, road):
    theme = theme_of(level)
    out = []
    kinds = theme["props"]
    d, n = 12.0, 0
    while d < track.length() - 10:
        p, f, _ = track.at(d)
        side = 1 if (n % 2 == 0) else -1
        right = [f[2], 0, -f[0]]
        near_hazard = any(abs(d - h) < 10 for h, _ in hazard_at)
        kind = kinds[rng.randrange(len(kinds))]
        offset = rng.uniform(9, 16) + (4 if near_hazard else 0)
        if kind in ("stand", "mesa"):
            offset += 6
        x = p[0] + right[0] * offset * side
        z = p[2] + right[2] * offset * side
        if track.clearance(x, z) > offset - 0.5:
            n += 1
            facing = yaw([-right[0] * side, 0, -right[2] * side])
            scale = None
            if kind not in ("fence", "stand", "flag", "floodlight"):
                s = rng.uniform(0.85, 1.3)
                scale = [s, s, s]
            out.append(place(f"prefabs/props/{kind}.json", f"Prop {n}", [x, -0.05, z],
                             round(facing + (rng.uniform(-25, 25) if kind in ("rock", "rock_red", "hay") else 0), 1),
                             scale))
        d += rng.uniform(12, 20)
    # Pillars under the road where it runs high above the ground.
    pillars = 0
    for i in range(0, track.length(), 14):
        p, _, _ = track.at(i)
        if p[1] > 2.2:
            pillars += 1
            h = p[1] - 0.25
            out.append(place("prefabs/props/pillar.json", f"Pillar {pillars}", [p[0], 0, p[2]], 0,
                             [1, h, 1]))
    return out


# --- the scene ------------------------------------------------------------------------------------

def camera_rig(theme, track):
    """The rig does not turn with the road: keyframes swing the camera round as the road's heading
    changes, looking a little ahead into each bend."""
    keys, last = [], None
    for i in range(0, track.length() - 20, 10):
        segment, local = track.samples[i][0], track.samples[i][1]
        _, ahead, _ = track.at(min(track.length() - 2, i + 12))
        heading = yaw(ahead)
        if last is not None and abs(heading - last) < 6:
            continue
        last = heading
        h = math.radians(heading)
        keys.append({"road": f"Road/Segment {segment}/Model", "pathDesc": segment,
                     "activationDistance": max(1.0, local), "camPosLocal": [round(-14 * math.sin(h), 2), 10,
                                                                            round(-14 * math.cos(h), 2)],
                     "camRotLocal": [25, heading, 0], "fieldOfView": 58, "withIn": 0.6})
    return {"prefab": "prefabs/camera_rig.json", "name": "Camera Rig", "overrides": [{
        "target": "Camera Rig/Main Camera",
        "components": [
            {"type": "Camera", "fields": {"clearFlags": "SolidColor", "backgroundColor": theme["sky"]}},
            {"type": "CameraManager", "fields": {"camRuntimeAnim": {"keyframes": keys}}},
        ]}]}


START_AREA = {"name": "Start Area", "components": [{"type": "RectTransform"}, {"type": "Canvas"},
                                                   {"type": "CanvasScaler"}],
              "children": [{"name": "Tap To Start", "components": [
                  {"type": "RectTransform", "fields": {"anchorMin": [0, 0], "anchorMax": [1, 1],
                                                       "anchoredPosition": [0, 0], "sizeDelta": [0, 0],
                                                       "pivot": [0.5, 0.5]}},
                  {"type": "Image", "fields": {"color": [1, 1, 1, 0]}}, {"type": "Button"},
                  {"type": "GameStarter"}]}]}


def scene(level_name, theme, road_prefab, segments, track, placed, prop_objects, standalone=False):
    xs = [s[2][0] for s in track.samples]
    zs = [s[2][2] for s in track.samples]
    cx, cz = (min(xs) + max(xs)) / 2, (min(zs) + max(zs)) / 2
    extent = max(max(xs) - min(xs), max(zs) - min(zs)) + 240
    end_point, end_forward, _ = track.at(track.length() - 1)
    objects = [
        camera_rig(theme, track),
        {"name": "Sun", "tag": "g_light", "transform": {"rotation": [50, -30, 0]},
         "components": [{"type": "Light", "fields": {"intensity": theme["light"]}},
                        {"type": "AmbientColor", "fields": {"m_ambient": theme["ambient"]}}]},
        {"name": "Ground", "transform": {"position": [round(cx, 1), -0.08, round(cz, 1)],
                                         "scale": [round(extent / 10, 1), 1, round(extent / 10, 1)]},
         "components": [{"type": "MeshRenderer", "fields": {"primitive": "plane", "color": theme["ground"]}}]},
        {"prefab": road_prefab, "name": "Road"},
    ]
    if standalone:
        # Opened on its own, not through boot: it brings the cart models that give karts their length.
        objects.append({"prefab": "prefabs/karts/catalogue.json", "name": "Cart And Skin Loader"})
    objects += placed + prop_objects
    objects.append(START_AREA)
    objects.append({"name": "End Road Anchor",
                    "transform": {"position": rnd(end_point), "rotation": [0, yaw(end_forward), 0]},
                    "components": [{"type": "EndRoadContentLoader"}]})
    return {"format": 1, "objects": objects}


def write_json(path, document):
    with open(path, "w") as out:
        json.dump(document, out, indent=1)
        out.write("\n")


def generate_level(roadgen, level, stress=False):
    rng = random.Random(1000 + level)
    theme = theme_of(level)
    hazards = hazard_plan(level, rng)
    if stress:
        # Ten times an ordinary level's hazards: every kind, over and over.
        kinds = OBSTACLES + ENEMIES
        hazards = [kinds[i % len(kinds)] for i in range(100)]
    target = 1550 + 45 * (level - FIRST) if not stress else 5200
    road, slots = design(level if not stress else 24, rng, hazards, target)
    name = "stress" if stress else f"level{level}"
    for attempt in range(12):
        description = road.description(f"Level{level}Road" if not stress else "StressRoad", 9)
        samples = bake(roadgen, name, description)
        lowest = min(samples, key=lambda s: s[2][1])[2]
        if lowest[1] >= -0.04:
            break
        # Where the curve undershoots, lift the low control points next to it a little.
        for p in sorted(road.points[3:], key=lambda p: math.hypot(p[0] - lowest[0], p[2] - lowest[2]))[:2]:
            if p[1] < 1.0:
                p[1] = round(p[1] + 0.25, 2)
    else:
        raise SystemExit(f"{name}: the road dips into the ground")
    track = Track(samples)
    placed, used, karts, hazard_at = lay_level(level if not stress else 24, rng, road, slots, hazards, track, stress)
    prop_objects = props(level, rng, track, hazard_at, road)
    document = scene(name, theme, f"prefabs/roads/{name}.json", len(description["segments"]), track, placed,
                     prop_objects, standalone=stress)
    write_json(os.path.join(SOURCE, "content", "scenes", name + ".json"), document)
    seconds = track.length() / 50
    print(f"scenes/{name}.json: {track.length()} m (~{seconds:.0f} s), {len(used)} hazards, {karts} waiting karts, "
          f"{len(prop_objects)} props")
    return {"level": level, "scene": f"scenes/{name}.json", "theme": theme["name"], "length": track.length(),
            "hazards": sorted(set(used)), "hazardCount": len(used), "waitingKarts": karts,
            "hazardDistances": [round(d, 1) for d, _ in hazard_at]}


# --- props ----------------------------------------------------------------------------------------

def part(name, primitive, position, scale, color, rotation=None, model=None, shadow=True):
    fields = {"color": color}
    if not shadow:
        fields["shadowCastingMode"] = "Off"  # thin or high parts would cast a blob far too big
    if model:
        fields["model"] = model
    else:
        fields["primitive"] = primitive
    t = {"position": rnd(position), "scale": rnd(scale)}
    if rotation:
        t["rotation"] = rotation
    return {"name": name, "transform": t, "components": [{"type": "MeshRenderer", "fields": fields}]}


def prop_prefabs():
    wood, dark = "#8A5A3B", "#6B4429"
    pine = lambda crown, snow=None: [  # noqa: E731
        part("Trunk", None, [0, 0, 0], [1, 1, 1], dark, model="models/pine.gltf#Trunk"),
        part("Crown", None, [0, 0, 0], [1, 1, 1], crown, model="models/pine.gltf#Crown"),
    ] + ([part("Snow", None, [0, 0.12, 0], [0.92, 1.02, 0.92], snow, model="models/pine.gltf#Crown")] if snow else [])
    fence = []
    for i, x in enumerate([-3, -1, 1, 3]):
        fence.append(part(f"Post {i}", "box", [x, 0.55, 0], [0.22, 1.1, 0.22], "#FFFFFF"))
    fence += [part("Rail Top", "box", [0, 0.85, 0], [6.4, 0.16, 0.1], "#FFFFFF", shadow=False),
              part("Rail Low", "box", [0, 0.45, 0], [6.4, 0.16, 0.1], "#FFFFFF", shadow=False)]
    stand = []
    seat_colours = ["#E53935", "#FDD835", "#1E88E5", "#43A047"]
    for row in range(4):
        stand.append(part(f"Step {row}", "box", [0, 0.4 + row * 0.8, -row * 1.1], [12, 0.8 + row * 1.6, 1.1],
                          "#9AA3B5"))
        for k in range(8):
            stand.append(part(f"Seat {row}-{k}", "box", [-5.2 + k * 1.5, 0.95 + row * 1.6, -row * 1.1 + 0.1],
                              [0.9, 0.3, 0.6], seat_colours[(row + k) % 4], shadow=False))
    stand += [part("Roof", "box", [0, 7.4, -1.8], [12.6, 0.25, 5.2], "#F5F5F5", shadow=False),
              part("Pole L", "cylinder", [-6, 3.7, -3.9], [0.25, 3.7, 0.25], "#5D6678"),
              part("Pole R", "cylinder", [6, 3.7, -3.9], [0.25, 3.7, 0.25], "#5D6678")]
    prefabs = {
        "pine": pine("#2E8B57"),
        "pine_snow": pine("#2F6B50", "#F4F8FC"),
        "tree_round": [part("Trunk", "cylinder", [0, 1.0, 0], [0.4, 1.0, 0.4], wood),
                       part("Leaves", "sphere", [0, 2.6, 0], [2.6, 2.3, 2.6], "#4CAF50"),
                       part("Leaves Top", "sphere", [0.4, 3.5, 0.2], [1.6, 1.5, 1.6], "#66BB6A")],
        "tree_autumn": [part("Trunk", "cylinder", [0, 1.0, 0], [0.4, 1.0, 0.4], wood),
                        part("Leaves", "sphere", [0, 2.6, 0], [2.6, 2.3, 2.6], "#E67E22"),
                        part("Leaves Top", "sphere", [-0.4, 3.5, 0.2], [1.6, 1.5, 1.6], "#D35400")],
        "fence": fence,
        "rock": [part("Rock", None, [0, 0, 0], [2.2, 2.0, 2.2], "#9E9E9E", model="models/rock.gltf")],
        "rock_red": [part("Rock", None, [0, 0, 0], [2.6, 2.6, 2.6], "#B5542F", model="models/rock.gltf")],
        "palm": [part("Trunk", "cylinder", [0, 2.2, 0], [0.35, 2.2, 0.35], "#A47148", rotation=[0, 0, 6])] + [
            part(f"Leaf {k}", "box", [math.sin(k * 1.257) * 1.3, 4.3, math.cos(k * 1.257) * 1.3], [0.7, 0.12, 2.8],
                 "#3FA34D", rotation=[-20, math.degrees(k * 1.257), 0]) for k in range(5)] + [
            part("Coconuts", "sphere", [0, 4.1, 0], [0.7, 0.6, 0.7], "#6D4C2F")],
        "hut": [part("Walls", "box", [0, 1.1, 0], [3, 2.2, 2.6], "#F3E5C8"),
                part("Stripe", "box", [0, 1.1, 1.31], [3.02, 0.5, 0.02], "#29B6F6"),
                part("Roof", "box", [0, 2.5, 0], [3.6, 0.35, 3.2], "#EF5350"),
                part("Door", "box", [0, 0.8, 1.31], [0.9, 1.6, 0.04], "#8D6E63")],
        "hay": [part("Bale", "cylinder", [0, 0.75, 0], [1.5, 0.6, 1.5], "#E8C468", rotation=[90, 0, 0]),
                part("Band", "cylinder", [0, 0.75, 0], [1.52, 0.08, 1.52], "#B8913C", rotation=[90, 0, 0])],
        "cactus": [part("Stem", "capsule", [0, 1.6, 0], [0.7, 1.6, 0.7], "#5E9E4A"),
                   part("Arm L", "capsule", [-0.7, 2.0, 0], [0.4, 0.7, 0.4], "#5E9E4A"),
                   part("Arm R", "capsule", [0.65, 1.5, 0], [0.4, 0.6, 0.4], "#5E9E4A")],
        "mesa": [part("Base", "box", [0, 2.0, 0], [9, 4, 6], "#C0703F"),
                 part("Top", "box", [0.5, 4.6, 0.3], [6.5, 1.2, 4.4], "#D98B55"),
                 part("Band", "box", [0, 1.2, 0], [9.05, 0.4, 6.05], "#A85C34")],
        "snowman": [part("Base", "sphere", [0, 0.7, 0], [1.4, 1.4, 1.4], "#FFFFFF"),
                    part("Body", "sphere", [0, 1.7, 0], [1.0, 1.0, 1.0], "#FFFFFF"),
                    part("Head", "sphere", [0, 2.45, 0], [0.7, 0.7, 0.7], "#FFFFFF"),
                    part("Nose", "cone", [0, 2.45, 0.4], [0.12, 0.3, 0.12], "#FF8F00", rotation=[90, 0, 0]),
                    part("Scarf", "cylinder", [0, 2.12, 0], [0.75, 0.08, 0.75], "#E53935")],
        "stand": stand,
        "floodlight": [part("Mast", "cylinder", [0, 4, 0], [0.35, 4, 0.35], "#5D6678"),
                       part("Frame", "box", [0, 8.2, 0], [2.4, 1.4, 0.4], "#37474F", shadow=False),
                       part("Lamps", "box", [0, 8.2, 0.21], [2.1, 1.1, 0.05], "#FFF59D", shadow=False)],
        "flag": [part("Pole", "cylinder", [0, 2.5, 0], [0.12, 2.5, 0.12], "#ECEFF1"),
                 part("Cloth", "box", [0.8, 4.4, 0], [1.6, 1.0, 0.05], "#E53935", shadow=False),
                 part("Stripe", "box", [0.8, 4.4, 0.03], [1.6, 0.3, 0.02], "#FFFFFF", shadow=False)],
        "pillar": [part("Column", "cylinder", [0, 0.5, 0], [1.1, 0.5, 1.1], "#B0A9A0")],
    }
    directory = os.path.join(SOURCE, "content", "prefabs", "props")
    os.makedirs(directory, exist_ok=True)
    for name, parts in prefabs.items():
        title = name.replace("_", " ").title()
        write_json(os.path.join(directory, name + ".json"),
                   {"format": 1, "objects": [{"name": title, "children": parts}]})


# --- lists ----------------------------------------------------------------------------------------

def update_lists(levels):
    scenes = [f"scenes/level{n}.json" for n in range(1, LAST + 1)]
    build_path = os.path.join(SOURCE, "content", "build.json")
    with open(build_path) as f:
        build = json.load(f)
    others = [s for s in build["scenes"] if s not in scenes and s != "scenes/boot.json"]
    if "scenes/stress.json" not in others:
        others.append("scenes/stress.json")  # reachable with --scene, not one of the levels
    build["scenes"] = ["scenes/boot.json"] + scenes + others
    write_json(build_path, build)
    # The boot scene's level list, edited in place so the rest of the file keeps its layout.
    boot_path = os.path.join(SOURCE, "content", "scenes", "boot.json")
    with open(boot_path) as f:
        text = f.read()
    start = text.index('"scenes": [', text.index('"LevelManagerV2"'))
    end = text.index("]", start) + 1
    text = text[:start] + '"scenes": ' + json.dumps(scenes) + text[end:]
    with open(boot_path, "w") as f:
        f.write(text)
    write_json(os.path.join(HERE, "levels.json"), {"levels": levels})


def main():
    if len(sys.argv) < 2:
        raise SystemExit("usage: levelgen.py ROADGEN")
    roadgen = sys.argv[1]
    prop_prefabs()
    levels = []
    for level in range(FIRST, LAST + 1):
        levels.append(generate_level(roadgen, level))
    generate_level(roadgen, LAST, stress=True)
    update_lists(levels)


if __name__ == "__main__":
    main()
