#!/usr/bin/env python3
"""Generates the shop's content: cart kinds 9-27 and skins 9-27 made of primitives (kinds 1-8 are
hand-made and left alone), their catalogue entries, the shop prefab and the shop test scene.

    python3 tools/shopgen/shopgen.py            # from the checkout's root
"""
import json
import os
import random

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))
CONTENT = os.path.join(ROOT, "content")
KINDS = 27            # three sub pages of nine tiles per tab
HAND_MADE = 8
PICTURES = "prefabs/shop/pictures"

PALETTE = ["#e63946", "#f4a261", "#2a9d8f", "#264653", "#e9c46a", "#8338ec", "#3a86ff", "#ff006e",
           "#06d6a0", "#118ab2", "#ef476f", "#ffd166", "#073b4c", "#9b5de5", "#00bbf9", "#f15bb5",
           "#fee440", "#00f5d4", "#ff7b00", "#5f0f40", "#0f4c5c", "#9a031e", "#7cb518", "#c9ada7"]


def write(path, doc):
    full = os.path.join(CONTENT, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w") as f:
        json.dump(doc, f, indent=1)
        f.write("\n")


def part(name, primitive, color, pos, scale, rot=None):
    t = {"position": pos, "scale": scale}
    if rot:
        t["rotation"] = rot
    return {"name": name, "transform": t,
            "components": [{"type": "MeshRenderer", "fields": {"primitive": primitive, "color": color}}]}


def marker(name, pos):
    return {"name": name, "transform": {"position": pos}}


# ---- carts ------------------------------------------------------------------------------------------

def cart(n, rng):
    body, trim = rng.sample(PALETTE, 2)
    shape = ["box", "capsule", "cylinder", "sphere"][n % 4]
    length = round(rng.uniform(1.3, 1.8), 2)
    width = round(rng.uniform(0.8, 1.0), 2)
    height = round(rng.uniform(0.3, 0.45), 2)
    wheel = ["#222222", "#f1faee", "#ffb703", "#6c757d"][(n // 4) % 4]
    wheel_size = round(rng.uniform(0.26, 0.42), 2)
    wheels = 6 if n % 5 == 0 else 4
    name = "Cart_%d" % n
    children = []
    if shape == "box":
        children.append(part("Body", "box", body, [0, 0.35, 0], [width, height, length]))
    elif shape == "capsule":
        children.append(part("Body", "capsule", body, [0, 0.38, 0], [width * 0.9, length / 2, height + 0.1],
                             [90, 0, 0]))
    elif shape == "cylinder":
        children.append(part("Body", "cylinder", body, [0, 0.38, 0], [width, length / 2, height + 0.1],
                             [90, 0, 0]))
    else:
        children.append(part("Body", "sphere", body, [0, 0.4, 0], [width, height + 0.2, length]))
    zs = [length * 0.3, -length * 0.3] if wheels == 4 else [length * 0.35, 0, -length * 0.35]
    i = 0
    for z in zs:
        for x in (-width / 2 - 0.05, width / 2 + 0.05):
            children.append(part("Wheel%d" % i, "cylinder", wheel, [round(x, 3), wheel_size / 2 + 0.02, round(z, 3)],
                                 [wheel_size, 0.08, wheel_size], [0, 0, 90]))
            i += 1
    extra = n % 6
    top = round(0.35 + height / 2, 3)
    if extra == 0:
        children.append(part("Spoiler", "box", trim, [0, top + 0.25, -length / 2 + 0.1], [width, 0.06, 0.25]))
        children.append(part("Strut", "box", trim, [0, top + 0.1, -length / 2 + 0.1], [0.08, 0.25, 0.08]))
    elif extra == 1:
        children.append(part("Nose", "cone", trim, [0, 0.38, length / 2 + 0.15], [0.4, 0.35, 0.4], [90, 0, 0]))
    elif extra == 2:
        children.append(part("Dome", "sphere", trim, [0, top + 0.05, -0.1], [0.5, 0.3, 0.5]))
    elif extra == 3:
        children.append(part("FinL", "box", trim, [-width / 2 + 0.05, top + 0.15, -length / 2 + 0.2], [0.05, 0.35, 0.35]))
        children.append(part("FinR", "box", trim, [width / 2 - 0.05, top + 0.15, -length / 2 + 0.2], [0.05, 0.35, 0.35]))
    elif extra == 4:
        children.append(part("Stripe", "box", trim, [0, top + 0.01, 0], [0.22, 0.02, length * 0.95]))
        children.append(part("Bumper", "box", trim, [0, 0.25, length / 2 + 0.05], [width + 0.1, 0.12, 0.1]))
    else:
        children.append(part("Flag", "box", trim, [width / 2 - 0.1, top + 0.45, -length / 2 + 0.15], [0.02, 0.25, 0.35]))
        children.append(part("Pole", "cylinder", "#eeeeee", [width / 2 - 0.1, top + 0.3, -length / 2 + 0.3], [0.04, 0.35, 0.04]))
    children += [marker("Front", [0, 0, round(length / 2, 3)]), marker("Back", [0, 0, round(-length / 2, 3)]),
                 marker("Seat", [0, round(top + 0.15, 3), 0])]
    doc = {"format": 1, "objects": [{
        "name": name,
        "components": [
            {"type": "PlayerCartDescription", "fields": {"front": name + "/Front", "back": name + "/Back",
                                                           "charPos": name + "/Seat"}},
            {"type": "BoxCollider", "fields": {"isTrigger": True, "center": [0, 0.35, 0],
                                               "size": [width, height + 0.2, length]}}],
        "children": children}]}
    write("prefabs/karts/carts/cart_%d.json" % n, doc)
    offset = {"front": round((length - 1.4) / 2, 3), "back": round((length - 1.4) / 2, 3),
              "characterForward": round(rng.uniform(-0.15, 0.05), 2), "characterHeight": round(top - 0.5, 3)}
    return {"cart": n, "model": "prefabs/karts/carts/cart_%d.json" % n, "offset": offset}


# ---- riders -----------------------------------------------------------------------------------------

SKIN_TONES = ["#ffcc99", "#e0ac69", "#8d5524", "#c68642", "#f1c27d", "#ffdbac"]


def rider(n, variant, rng):
    base = json.load(open(os.path.join(CONTENT, "prefabs/karts/riders/skin_1_1.json")))
    obj = base["objects"][0]
    name = "Rider_%d_%d" % (n, variant)
    obj["name"] = name
    for c in obj["components"]:
        if c["type"] == "RagdollControl":
            c["fields"] = {"root": name, "rootBody": name}
    figure = obj["children"][0]
    for c in figure["components"]:
        if c["type"] == "KartPlayerAnimationControl":
            c["fields"]["anim"] = name + "/Figure"
    shirt = PALETTE[(n * 7 + variant * 3) % len(PALETTE)]
    skin = SKIN_TONES[(n + variant) % len(SKIN_TONES)]
    hat_color = PALETTE[(n * 5 + 11) % len(PALETTE)]
    body = ["capsule", "box", "cylinder", "sphere"][n % 4]
    parts = {p["name"]: p for p in figure["children"]}
    torso = parts["Torso"]
    torso["components"][0]["fields"] = {"primitive": body, "color": shirt}
    if body == "box":
        torso["transform"]["scale"] = [0.4, 0.45, 0.28]
    elif body == "sphere":
        torso["transform"]["scale"] = [0.45, 0.5, 0.38]
    elif body == "cylinder":
        torso["transform"]["scale"] = [0.38, 0.24, 0.34]
    parts["Head"]["components"][0]["fields"]["color"] = skin
    for arm in ("ArmL", "ArmR"):
        parts[arm]["children"][0]["components"][0]["fields"]["color"] = skin if n % 2 else shirt
    hat = parts["Hat"]
    kind = n % 6
    if kind == 0:
        hat["components"][0]["fields"] = {"primitive": "cone", "color": hat_color}
        hat["transform"] = {"position": [0, 1.1, 0], "scale": [0.34, 0.3, 0.34]}
    elif kind == 1:
        hat["components"][0]["fields"] = {"primitive": "cylinder", "color": hat_color}
        hat["transform"] = {"position": [0, 1.1, 0], "scale": [0.26, 0.2, 0.26]}
        figure["children"].append(part("Brim", "cylinder", hat_color, [0, 0.96, 0], [0.44, 0.02, 0.44]))
    elif kind == 2:
        hat["components"][0]["fields"] = {"primitive": "sphere", "color": hat_color}
        hat["transform"] = {"position": [0, 0.86, 0], "scale": [0.38, 0.34, 0.38]}
    elif kind == 3:
        hat["components"][0]["fields"] = {"primitive": "box", "color": hat_color}
        hat["transform"] = {"position": [0, 0.98, 0.04], "scale": [0.34, 0.1, 0.42]}
    elif kind == 4:
        hat["components"][0]["fields"] = {"primitive": "cylinder", "color": "#ffd700"}
        hat["transform"] = {"position": [0, 1.0, 0], "scale": [0.3, 0.06, 0.3]}
        for i, x in enumerate((-0.1, 0, 0.1)):
            figure["children"].append(part("Spike%d" % i, "cone", "#ffd700", [x, 1.08, 0], [0.07, 0.1, 0.07]))
    else:
        hat["components"][0]["fields"] = {"primitive": "capsule", "color": hat_color}
        hat["transform"] = {"position": [0, 1.0, 0], "scale": [0.1, 0.12, 0.1], "rotation": [0, 0, 90]}
        figure["children"].append(part("Ears", "sphere", hat_color, [0, 0.86, 0], [0.42, 0.16, 0.16]))
    if variant == 2:
        figure["children"].append(part("Scarf", "cylinder", PALETTE[(n + 3) % len(PALETTE)], [0, 0.62, 0],
                                        [0.3, 0.04, 0.3]))
    write("prefabs/karts/riders/skin_%d_%d.json" % (n, variant), base)
    return "prefabs/karts/riders/skin_%d_%d.json" % (n, variant)


# ---- the shop prefab --------------------------------------------------------------------------------

def rect(anchor, pos, size, pivot=None):
    f = {"anchorMin": anchor, "anchorMax": anchor, "anchoredPosition": pos, "sizeDelta": size}
    if pivot:
        f["pivot"] = pivot
    return {"type": "RectTransform", "fields": f}


def image(color, corner=0, raycast=True):
    f = {"color": color, "raycastTarget": raycast}
    if corner:
        f["cornerRadius"] = corner
    return {"type": "Image", "fields": f}


def text(t, size, color="#ffffff", align="MiddleCenter"):
    return {"type": "Text", "fields": {"text": t, "fontSize": size, "color": color, "alignment": align,
                                        "shadowColor": [0, 0, 0, 0.35]}}


def ui(name, components, children=None, oid=None, active=True):
    o = {"name": name, "components": components}
    if oid:
        o["id"] = oid
    if children:
        o["children"] = children
    if not active:
        o["active"] = False
    return o


TAB_COLORS = {"cart": "#3a86ff", "skin": "#ff006e"}


def shop_prefab():
    tiles_all, master_pages, page_dots, tab_objs = [], [], [], []
    uayg_items, key_items = [], []
    carts_preview, skins_preview, stage_children = [], [], []
    for tab, is_cart in (("cart", True), ("skin", False)):
        sub_pages, master_tiles, master_sel = [], [], []
        kinds = [
            ("Normal", range(1, 10), 150 if is_cart else 200, 60),
            ("UnlockAsYouPlay", range(10, 19), 1500, 1000),
            ("UnlockWithKey", range(19, 28), 1500, 1000),
        ]
        for p, (kind, numbers, cost, reward) in enumerate(kinds):
            tiles = []
            for i, n in enumerate(numbers):
                pid = ("Cart_%d" if is_cart else "Skin_%d") % n
                tid = "%s_tile_%d" % (tab, n)
                col, row = i % 3, i // 3
                fields = {"isItCart": is_cart, "selectedObject": "#%s_mark" % tid,
                          "independentInteractibleTargetImage": "#%s_pic" % tid,
                          "holderSubPage": "#%s_sub%d" % (tab, p), "shop": "#shop", "preview": "#shop"}
                if is_cart:
                    fields["cartIfApplicable"] = pid
                else:
                    fields["characterIfApplicable"] = pid
                if n == 1:
                    fields["state"] = "Selected"
                extra = []
                ad = n == (9 if is_cart else 8)
                link = not is_cart and n == 9
                if ad:
                    fields.update({"independentInteractible": True, "isItAdWatchType": True, "adWatchTotalCount": 3,
                                   "adCountTxt": "#%s_adtxt" % tid, "objectsToDisappearAfterAdWatch": ["#%s_badge" % tid]})
                    extra.append(ui("Badge", [rect([0.5, 0], [0, 14], [110, 28]), image("#06d6a0", 14, False)],
                                    [ui("Count", [rect([0.5, 0.5], [0, 0], [120, 30]), text("GET 0/3", 18)],
                                        oid="%s_adtxt" % tid)], oid="%s_badge" % tid))
                if link:
                    fields.update({"independentInteractible": True, "isLinkOpenType": True,
                                   "redirectLink": "https://example.com/kartline",
                                   "objectsToDisappearAfterLinkOpen": ["#%s_badge" % tid]})
                    extra.append(ui("Badge", [rect([0.5, 0], [0, 14], [110, 28]), image("#3a86ff", 14, False)],
                                    [ui("Label", [rect([0.5, 0.5], [0, 0], [120, 30]), text("FOLLOW", 18)])],
                                    oid="%s_badge" % tid))
                pic = "%s/%s.png" % (PICTURES, pid.lower())
                tile = ui(pid, [
                    rect([0.5, 0.5], [(col - 1) * 150, (1 - row) * 110], [140, 104]),
                    image("#ffffff22", 18),
                    {"type": "BuyItemButton", "fields": fields},
                    {"type": "Selectable", "fields": {"holderPage": "#%s_master" % tab, "item": "#%s" % tid}},
                ], [
                    ui("Marker", [rect([0.5, 0.5], [0, 0], [140, 104]), image("#ffd166", 18, False)],
                       oid="%s_mark" % tid, active=False),
                    ui("Back", [rect([0.5, 0.5], [0, 0], [130, 94]), image("#1d3557", 14, False)]),
                    ui("Picture", [rect([0.5, 0.5], [0, 2], [92, 92]), image("#ffffff", 0, False),
                                   {"type": "ProductPicture", "fields": {"picture": pic}}], oid="%s_pic" % tid),
                ] + extra, oid=tid)
                tiles.append(tile)
                master_tiles.append("#" + tid)
                master_sel.append("#" + tid)
                if kind == "UnlockAsYouPlay":
                    uayg_items.append((n, {"productID": pid, "isItCartType": is_cart}))
                if kind == "UnlockWithKey":
                    key_items.append((n, {"productID": pid, "isItCartType": is_cart, "previewSprite": pic}))
            sub_pages.append(ui("%s page %d" % (tab, p), [
                rect([0, 0.5], [0, 0], [540, 340]),
                {"type": "BuyItemSubPage", "fields": {"subType": kind, "unlockCoinCost": cost, "freeCoinReward": reward,
                                                      "holderMasterPage": "#%s_master" % tab,
                                                      "allProductButtons": ["#" + t["id"] for t in tiles],
                                                      "allProductSelectables": ["#" + t["id"] for t in tiles]}}],
                tiles, oid="%s_sub%d" % (tab, p)))
        tiles_all += master_tiles
        dots = ui("%s dots" % tab, [rect([0.5, 0], [0, 204], [80, 16])],
                  [ui("Dot%d" % d, [rect([0.5, 0.5], [(d - 1) * 26, 0], [14, 14]), image("#ffffff", 7, False)])
                   for d in range(3)], oid="%s_dots" % tab, active=is_cart)
        page_dots.append(dots)
        master_pages.append(ui("%s pages" % tab, [
            rect([0.5, 0], [0, 386], [540, 340]),
            {"type": "BuyItemMasterPage", "fields": {"isItForCart": is_cart, "paginationRoot": "#%s_dots" % tab,
                                                     "scrollView": "#%s_master" % tab,
                                                     "subPages": ["#%s_sub%d" % (tab, p) for p in range(3)],
                                                     "allProductButtons": master_tiles,
                                                     "allProductSelectables": master_sel}},
            image("#00000000"),
            {"type": "PagedScrollView", "fields": {"content": "#%s_content" % tab}},
        ], [ui("Content", [rect([0, 0.5], [0, 0], [540, 340], [0, 0.5])], sub_pages, oid="%s_content" % tab)],
            oid="%s_master" % tab, active=is_cart))
        tab_objs.append(ui("%s tab" % tab, [
            rect([0.5, 1], [(-1 if is_cart else 1) * 130, -372], [240, 56]),
            image("#ffffff", 32),
            {"type": "Button"},
            {"type": "UpperTabButton", "fields": {"btn": "#%s_tab" % tab, "targetGraphic": "#%s_tab" % tab,
                                                  "selectedColor": TAB_COLORS[tab], "deselectedColor": "#5c677d",
                                                  "targetMasterPage": "#%s_master" % tab}},
        ], [ui("Label", [rect([0.5, 0.5], [0, 0], [240, 56]), text("CARTS" if is_cart else "SKINS", 28)])],
            oid="%s_tab" % tab))

    # The preview stage: garage and dressing room, one turning model per product.
    for n in range(1, KINDS + 1):
        carts_preview.append({"cart": "Cart_%d" % n, "target": "#pv_cart_%d" % n})
        stage_children.append({"name": "Cart_%d" % n, "id": "pv_cart_%d" % n, "active": False,
                               "transform": {"position": [0, 0, 0], "rotation": [0, 150, 0]},
                               "components": [{"type": "PreviewRotator", "fields": {"speed": 20}}],
                               "children": [{"prefab": "prefabs/karts/carts/cart_%d.json" % n, "name": "Model",
                                             "transform": {"scale": [1.4, 1.4, 1.4]}}]})
        skins_preview.append({"character": "Skin_%d" % n, "target": "#pv_skin_%d" % n})
        stage_children.append({"name": "Skin_%d" % n, "id": "pv_skin_%d" % n, "active": False,
                               "transform": {"position": [0, 0, 0], "rotation": [0, 160, 0]},
                               "components": [{"type": "PreviewRotator", "fields": {"speed": 20}}],
                               "children": [{"prefab": "prefabs/karts/riders/skin_%d_1.json" % n, "name": "Model",
                                             "transform": {"scale": [1.5, 1.5, 1.5]}}]})
    garage = {"name": "Garage", "id": "garage", "children": [
        part("Floor", "box", "#4a4e69", [0, -0.05, 0], [6, 0.1, 6]),
        part("Wall", "box", "#22223b", [0, 1.5, 2.2], [6, 3.2, 0.1]),
        part("Door", "box", "#9a8c98", [0, 1.1, 2.14], [2.4, 1.9, 0.05]),
        part("Stripe", "box", "#f2e9e4", [0, 0.005, 0], [0.15, 0.02, 3]),
        part("ToolL", "box", "#c9ada7", [-2.2, 0.6, 1.6], [0.8, 1.2, 0.6]),
        part("ToolR", "cylinder", "#e63946", [2.1, 0.45, 1.6], [0.5, 0.45, 0.5]),
    ]}
    dress = {"name": "Dressing Room", "id": "dressroom", "active": False, "children": [
        part("Floor", "cylinder", "#ffafcc", [0, -0.05, 0], [4, 0.05, 4]),
        part("Wall", "box", "#cdb4db", [0, 1.5, 2.2], [6, 3.2, 0.1]),
        part("Mirror", "box", "#bde0fe", [1.6, 1.4, 2.12], [0.9, 1.8, 0.05]),
        part("MirrorFrame", "box", "#ffd166", [1.6, 1.4, 2.14], [1.05, 1.95, 0.04]),
        part("Rack", "cylinder", "#a2d2ff", [-1.8, 1.6, 1.7], [0.04, 0.9, 0.04], [0, 0, 90]),
        part("Shirt1", "box", "#ef476f", [-2.3, 1.3, 1.7], [0.3, 0.5, 0.05]),
        part("Shirt2", "box", "#06d6a0", [-1.8, 1.3, 1.7], [0.3, 0.5, 0.05]),
        part("Shirt3", "box", "#118ab2", [-1.3, 1.3, 1.7], [0.3, 0.5, 0.05]),
    ]}
    stage = {"name": "Preview Stage", "id": "stage", "active": False,
             "transform": {"position": [0, -300, 0]},
             "children": [
                 {"name": "Preview Camera", "id": "pvcam", "transform": {"position": [0, 2.3, -6.4],
                                                                         "rotation": [14, 0, 0]},
                  "components": [{"type": "Camera", "fields": {"fieldOfView": 40, "clearFlags": "SolidColor",
                                                               "backgroundColor": "#1b263b"}}]},
                 {"name": "Shop Light", "id": "shoplight", "transform": {"rotation": [45, -30, 0]},
                  "components": [{"type": "Light", "fields": {"intensity": 1.1}}]},
                 garage, dress] + stage_children}

    coin_hud = ui("Coins", [rect([1, 1], [-90, -40], [160, 52]), image("#00000066", 26, False)], [
        ui("Coin", [rect([0, 0.5], [26, 0], [36, 36]), image("#ffd166", 18, False)]),
        ui("Amount", [rect([0.5, 0.5], [14, 0], [110, 52]), text("0", 30)], oid="coinText"),
    ], oid="coinHud")
    back = ui("Back", [rect([0, 1], [48, -40], [64, 64]), image("#ef476f", 32), {"type": "Button"},
                       {"type": "BackButton", "fields": {"btn": "#backBtn", "targetPage": "#page"}}],
              [ui("X", [rect([0.5, 0.5], [0, 0], [64, 64]), text("X", 34)])], oid="backBtn")
    preview_pic = ui("Preview", [rect([0.5, 1], [0, -170], [540, 340]), {"type": "RawImage",
                                                                          "fields": {"raycastTarget": False}}],
                     oid="previewPic")
    info = ui("Info", [rect([0.5, 1], [0, -322], [320, 36]), image("#00000080", 18, False)],
              [ui("Text", [rect([0.5, 0.5], [0, 0], [320, 36]), text("UNLOCK FOR CASH", 22, "#ffd166")], oid="info")])
    left = ui("Left", [rect([0, 0], [22, 386], [40, 90]), image("#ffffff44", 14), {"type": "Button"},
                       {"type": "MiddleLeftButton", "fields": {"btn": "#left"}}],
              [ui("L", [rect([0.5, 0.5], [0, 0], [40, 90]), text("<", 40)])], oid="left")
    right = ui("Right", [rect([1, 0], [-22, 386], [40, 90]), image("#ffffff44", 14), {"type": "Button"},
                         {"type": "MiddleRightButton", "fields": {"btn": "#right"}}],
               [ui("R", [rect([0.5, 0.5], [0, 0], [40, 90]), text(">", 40)])], oid="right")
    # The bottom 90 units stay clear: the banner ad sits there while the shop is open.
    unlock = ui("Unlock Random", [rect([0.5, 0], [-110, 142], [250, 96]), image("#06d6a0", 24), {"type": "Button"},
                                  {"type": "ScaleTweener"},
                                  {"type": "UnlockRandomButton", "fields": {"btn": "#unlock", "coinNumTxt": "#unlockCost",
                                                                            "pulse": "#unlock"}}], [
        ui("Label", [rect([0.5, 0.5], [0, 22], [240, 40]), text("UNLOCK RANDOM", 24)], oid="unlockTxt"),
        ui("CoinIcon", [rect([0.5, 0.5], [-40, -22], [30, 30]), image("#ffd166", 15, False)], oid="unlockCoin"),
        ui("Cost", [rect([0.5, 0.5], [14, -22], [90, 40]), text("150", 28)], oid="unlockCost"),
    ], oid="unlock")
    free = ui("Free Coins", [rect([0.5, 0], [140, 142], [200, 96]), image("#ffb703", 24), {"type": "Button"},
                             {"type": "FreeCoinButton", "fields": {"btn": "#free", "coinNumTxt": "#freeAmount"}}], [
        ui("Label", [rect([0.5, 0.5], [0, 22], [200, 40]), text("FREE", 26)]),
        ui("Amount", [rect([0.5, 0.5], [0, -22], [200, 40]), text("+60", 28)], oid="freeAmount"),
    ], oid="free")
    coin_fx = ui("Coin Fly", [rect([0.5, 0.5], [0, 0], [40, 40]), image("#ffd166", 20, False)], oid="coinFx",
                 active=False)
    page = ui("Shop Page", [
        {"type": "RectTransform"},
        {"type": "Canvas", "fields": {"sortingOrder": 30}},
        {"type": "CanvasScaler", "fields": {"referenceResolution": [540, 960], "matchWidthOrHeight": 0.5}},
    ], [
        ui("Panel", [rect([0.5, 0], [0, 310], [540, 620]), image("#14213d", 0)]),
        preview_pic, back, coin_hud, info, left, right, unlock, free] + tab_objs + master_pages + page_dots + [coin_fx],
        oid="page", active=False)
    shop = {"name": "Shop", "id": "shop", "components": [
        {"type": "ShopUIPage", "fields": {
            "backBtn": "#backBtn", "tabButton": [t["id"] and "#" + t["id"] for t in tab_objs],
            "unlockBtn": "#unlock", "unlockRandomTxt": "#unlockTxt", "unlockRandomCoinNumTxt": "#unlockCost",
            "unlockRandomBtnImage": "#unlock", "unlockRandomBtnCoinImage": "#unlockCoin",
            "freeCoinBtn": "#free", "leftBtn": "#left", "rightBtn": "#right", "coinNumText": "#coinText",
            "subPageInfoText": "#info", "coinHUD": "#coinHud", "coinEffect": "#coinFx", "shopLight": "#shoplight",
            "allProductButtons": tiles_all, "pageRoot": "#page", "previewStage": "#stage", "preview": "#shop",
            "unlockWithKey": "#shop", "unlockAsYouGo": "#shop"}},
        {"type": "Preview", "fields": {"cartPreviewObjects": carts_preview, "skinPreviewObjects": skins_preview,
                                       "garage": "#garage", "dressRoom": "#dressroom", "previewCamera": "#pvcam",
                                       "previewImage": "#previewPic"}},
        {"type": "UnlockWithKeyDescription", "fields": {"items": [i for _, i in sorted(key_items, key=lambda x: x[0])]}},
        {"type": "UnlockAsYouGoDescription", "fields": {
            "items": [i for _, i in sorted(uayg_items, key=lambda x: x[0])],
            "percentDesc": {"firstUnlockLevelNo": 4,
                            "firstUnlock": [{"percents": [{"percent": 25}, {"percent": 25}, {"percent": 25},
                                                          {"percent": 25}]}],
                            "nextUnlock": [{"randomizeOnUnlockPrompt": True,
                                            "percents": [{"percent": 20}, {"percent": 15}, {"percent": 25},
                                                         {"percent": 20}, {"percent": 20}]}]}}},
    ], "children": [page, stage]}
    # "id" of the Preview component: the shop object carries it.
    write("prefabs/shop/shop.json", {"format": 1, "objects": [shop]})


def scene():
    write("scenes/shop.json", {"format": 1, "objects": [
        {"name": "Main Camera", "components": [{"type": "Camera", "fields": {"clearFlags": "SolidColor",
                                                                            "backgroundColor": "#14213d"}}]},
        {"prefab": "prefabs/shop/shop.json", "name": "Shop"},
        {"name": "Shop Scene", "components": [{"type": "ShopScene", "fields": {"shop": "Shop"}}]},
    ]})


def main():
    rng = random.Random(21)
    catalogue_path = "prefabs/karts/catalogue.json"
    catalogue = json.load(open(os.path.join(CONTENT, catalogue_path)))
    loader = catalogue["objects"][0]["components"][0]["fields"]
    carts = [c for c in loader["carts"] if c["cart"] <= HAND_MADE]
    skins = [s for s in loader["skins"] if s["skin"] <= HAND_MADE]
    for n in range(HAND_MADE + 1, KINDS + 1):
        carts.append(cart(n, rng))
        skins.append({"skin": n, "variants": [rider(n, v, rng) for v in (1, 2)]})
    loader["carts"], loader["skins"] = carts, skins
    write(catalogue_path, catalogue)
    shop_prefab()
    scene()


if __name__ == "__main__":
    main()
