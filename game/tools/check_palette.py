#!/usr/bin/env python3
"""Checks the item kinds' looks in the shipped data and fails on a violation.

    python3 game/tools/check_palette.py [--assets DIR] [--report]

Reads DIR/Prefabs/ItemTemplates.json (each kind's mesh, colour and outline family) and
DIR/Prefabs/SceneLooks.json (the box's floor). A level may draw any kinds of the catalogue, so
every pair of kinds can meet. The rules:
  * every template names a mesh of its own (no two kinds share one) and an outline family;
  * every kind differs from the floor by at least 3:1 in relative luminance;
  * two kinds whose outlines look alike at a glance (one outline family) differ by at least
    20 in CIEDE2000 colour difference; kinds of different families tell apart by shape.
Colours are sRGB components 0..1. --report prints every kind's luminance ratio and the closest
pairs. Exits 1 with one line per violation, 2 when the data cannot be read.
"""
import argparse
import itertools
import json
import math
import sys
from pathlib import Path

MIN_DELTA_E = 20.0
MIN_FLOOR_RATIO = 3.0


def linear(c):
    return c / 12.92 if c <= 0.04045 else ((c + 0.055) / 1.055) ** 2.4


def luminance(rgb):
    r, g, b = (linear(c) for c in rgb)
    return 0.2126 * r + 0.7152 * g + 0.0722 * b


def contrast(a, b):
    la, lb = luminance(a), luminance(b)
    return (max(la, lb) + 0.05) / (min(la, lb) + 0.05)


def lab(rgb):
    r, g, b = (linear(c) for c in rgb)
    x = (0.4124564 * r + 0.3575761 * g + 0.1804375 * b) / 0.95047
    y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b
    z = (0.0193339 * r + 0.1191920 * g + 0.9503041 * b) / 1.08883

    def f(t):
        return t ** (1 / 3) if t > (6 / 29) ** 3 else t / (3 * (6 / 29) ** 2) + 4 / 29

    fx, fy, fz = f(x), f(y), f(z)
    return 116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)


def delta_e2000(lab1, lab2):
    l1, a1, b1 = lab1
    l2, a2, b2 = lab2
    c1, c2 = math.hypot(a1, b1), math.hypot(a2, b2)
    cm = (c1 + c2) / 2
    g = 0.5 * (1 - math.sqrt(cm ** 7 / (cm ** 7 + 25 ** 7)))
    a1p, a2p = (1 + g) * a1, (1 + g) * a2
    c1p, c2p = math.hypot(a1p, b1), math.hypot(a2p, b2)
    h1p = math.degrees(math.atan2(b1, a1p)) % 360
    h2p = math.degrees(math.atan2(b2, a2p)) % 360
    dl = l2 - l1
    dc = c2p - c1p
    if c1p * c2p == 0:
        dh = 0.0
    else:
        dh = h2p - h1p
        if dh > 180:
            dh -= 360
        elif dh < -180:
            dh += 360
    dH = 2 * math.sqrt(c1p * c2p) * math.sin(math.radians(dh) / 2)
    lm = (l1 + l2) / 2
    cmp_ = (c1p + c2p) / 2
    if c1p * c2p == 0:
        hm = h1p + h2p
    elif abs(h1p - h2p) <= 180:
        hm = (h1p + h2p) / 2
    elif h1p + h2p < 360:
        hm = (h1p + h2p + 360) / 2
    else:
        hm = (h1p + h2p - 360) / 2
    t = (1 - 0.17 * math.cos(math.radians(hm - 30)) + 0.24 * math.cos(math.radians(2 * hm))
         + 0.32 * math.cos(math.radians(3 * hm + 6)) - 0.20 * math.cos(math.radians(4 * hm - 63)))
    d_theta = 30 * math.exp(-(((hm - 275) / 25) ** 2))
    rc = 2 * math.sqrt(cmp_ ** 7 / (cmp_ ** 7 + 25 ** 7))
    sl = 1 + 0.015 * (lm - 50) ** 2 / math.sqrt(20 + (lm - 50) ** 2)
    sc = 1 + 0.045 * cmp_
    sh = 1 + 0.015 * cmp_ * t
    rt = -math.sin(math.radians(2 * d_theta)) * rc
    return math.sqrt((dl / sl) ** 2 + (dc / sc) ** 2 + (dH / sh) ** 2 + rt * (dc / sc) * (dH / sh))


def rgb_of(colour, where):
    try:
        return tuple(float(colour[k]) for k in ("x", "y", "z"))
    except (KeyError, TypeError, ValueError):
        raise ValueError(f"{where}: colour needs numbers x, y, z") from None


def load(assets):
    templates_path = assets / "Prefabs" / "ItemTemplates.json"
    looks_path = assets / "Prefabs" / "SceneLooks.json"
    templates = json.loads(templates_path.read_text())["fields"]["templates"]
    looks = json.loads(looks_path.read_text())["fields"]
    floor = rgb_of(looks.get("floor"), f"{looks_path}: floor")
    kinds = []
    for i, t in enumerate(templates):
        where = f"{templates_path}: templates[{i}]"
        name = t.get("name")
        if not name:
            raise ValueError(f"{where}: no name")
        kinds.append({"name": name, "mesh": t.get("mesh", ""), "outline": t.get("outline", ""),
                      "rgb": rgb_of(t.get("color"), f"{where} ({name})")})
    return kinds, floor


def violations(kinds, floor):
    out = []
    meshes = {}
    for k in kinds:
        if not k["outline"]:
            out.append(f"{k['name']}: no outline family")
        if not k["mesh"]:
            out.append(f"{k['name']}: no mesh")
        elif k["mesh"] in meshes:
            out.append(f"{k['name']}: shares the mesh '{k['mesh']}' with {meshes[k['mesh']]}")
        else:
            meshes[k["mesh"]] = k["name"]
        ratio = contrast(k["rgb"], floor)
        if ratio < MIN_FLOOR_RATIO:
            out.append(f"{k['name']}: luminance {ratio:.2f}:1 against the floor, needs {MIN_FLOOR_RATIO:.0f}:1")
    for a, b in itertools.combinations(kinds, 2):
        if a["outline"] and a["outline"] == b["outline"]:
            d = delta_e2000(lab(a["rgb"]), lab(b["rgb"]))
            if d < MIN_DELTA_E:
                out.append(f"{a['name']} and {b['name']}: both '{a['outline']}' outlines, colours only "
                           f"{d:.1f} apart (CIEDE2000), need {MIN_DELTA_E:.0f}")
    return out


def report(kinds, floor):
    print(f"floor luminance {luminance(floor):.3f}")
    for k in kinds:
        print(f"  {k['name']:10} {k['outline']:8} luminance {luminance(k['rgb']):.3f}  "
              f"ratio {contrast(k['rgb'], floor):5.2f}:1")
    pairs = sorted((delta_e2000(lab(a["rgb"]), lab(b["rgb"])), a["name"], b["name"], a["outline"] == b["outline"])
                   for a, b in itertools.combinations(kinds, 2))
    same = [p for p in pairs if p[3]]
    print(f"pairs: {len(pairs)}, below {MIN_DELTA_E:.0f}: {sum(1 for p in pairs if p[0] < MIN_DELTA_E)} "
          f"(all of different outline families); same-family pairs: {len(same)}, closest "
          f"{same[0][0]:.1f} ({same[0][1]}/{same[0][2]})" if same else "")
    for d, a, b, s in pairs[:12]:
        print(f"  {d:5.1f}  {a}/{b}{'  same outline family' if s else ''}")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--assets", type=Path, default=Path(__file__).resolve().parents[1] / "Assets")
    parser.add_argument("--report", action="store_true")
    args = parser.parse_args()
    try:
        kinds, floor = load(args.assets)
    except (OSError, ValueError, KeyError, TypeError) as e:
        print(f"check_palette: {e}", file=sys.stderr)
        return 2
    if args.report:
        report(kinds, floor)
    bad = violations(kinds, floor)
    for line in bad:
        print(f"check_palette: {line}", file=sys.stderr)
    if not bad:
        print(f"check_palette: {len(kinds)} kinds pass (own meshes, {MIN_FLOOR_RATIO:.0f}:1 against the floor, "
              f"CIEDE2000 >= {MIN_DELTA_E:.0f} within each outline family)")
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
