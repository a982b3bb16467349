#!/usr/bin/env python3
"""Takes the shop's screenshots for docs/ from the shop test scene (scenes/shop.json, which the
build list does not ship): a scratch copy of the content lists it after the boot scene.

    python3 tools/shopgen/screens.py BUILD_DIR/kartline      # from the checkout's root
"""
import os
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(__file__), "..", ".."))

AD_SKIN = ("20 tap 400 588\n30 tap 270 276\n300 tap 270 276\n920 tap 490 910\n1000 tap 270 276\n"
           "1620 tap 490 910\n1700 tap 270 276\n2320 tap 490 910\n")

# name: (frame to save, input script)
SHOTS = {
    "shop-carts": (20, ""),
    "shop-roulette": (80, "25 tap 160 142\n"),
    "shop-unlocked": (330, "25 tap 160 142\n"),
    "shop-skins": (40, "20 tap 400 588\n"),
    "shop-play": (120, "20 tap 400 588\n40 press 420 386\n41 move 330 386\n42 move 200 386\n43 move 120 386\n44 release 120 386\n"),
    # Skin 8 by three rewarded ads: this scene has no boot scene, so the first tap only brings the ads
    # up (that ad fails); each ad is closed by its cross once the reward is earned.
    "shop-ad-skin-progress": (990, AD_SKIN),
    "shop-ad-skin": (2420, AD_SKIN),
}


def main():
    binary = os.path.abspath(sys.argv[1])
    work = tempfile.mkdtemp(prefix="shop-screens-")
    try:
        content = os.path.join(work, "content")
        shutil.copytree(os.path.join(ROOT, "content"), content)
        with open(os.path.join(content, "build.json"), "w") as f:
            f.write('{"format": 1, "scenes": ["scenes/boot.json", "scenes/shop.json"]}\n')
        env = dict(os.environ, SDL_VIDEODRIVER="offscreen")
        for name, (frame, script) in SHOTS.items():
            args = [binary, "--content", content, "--scene", "shop", "--frames", str(frame), "--seed", "21",
                    "--screenshot", os.path.join(ROOT, "docs", name + ".png"), "--data-dir", tempfile.mkdtemp(dir=work)]
            if script:
                path = os.path.join(work, name + ".txt")
                open(path, "w").write(script)
                args += ["--input", path]
            subprocess.run(args, check=True, env=env, stdout=subprocess.DEVNULL)
            print("docs/%s.png" % name)
    finally:
        shutil.rmtree(work)


if __name__ == "__main__":
    main()
