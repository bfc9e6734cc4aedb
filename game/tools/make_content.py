#!/usr/bin/env python3
"""Writes the shipped game data: item kinds, tags, levels, boosters and their catalogues.

    python3 game/tools/make_content.py [--check]

Writes under game/Assets (Resources/*List.json and Data/{Items,Tags,Levels,Boosters}/). With
--check it writes nothing and fails when the files on disk differ from what it would write.

Every level is checked for fairness before anything is written, whichever way the level builder
draws its random picks:
  * every goal kind spawns a positive multiple of 3 items, at least its objective quantity
    (DEFINED counts are multiples of 3; every count range starts at 3 or more);
  * at most 150 items in the heap (largest rounded count of every pick, summed);
  * goal kinds can never repeat within a level: one goal pick per random entry, and the goal
    pools of one level are disjoint from each other and from its DEFINED goal kinds (a RANDOM
    goal entry is a level's only goal source);
  * no pool runs dry even if picks of a level must be distinct: the picks made up to and
    including each random entry never exceed that entry's pool size;
  * the clock allows at least 2 s per goal item plus 15 s.

Tray poses: the tray move turns an item by its kind's rotation plus 180 degrees about z,
so kinds store z = 180 to rest as their template was built, with a small tilt (x) and turn (y)
that shows the shape best. Scales fit every kind to one tray slot.
"""
import argparse
import json
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parents[1] / "Assets"
ITEMS = "Data/Items/"
TAGS = "Data/Tags/"
LEVELS = "Data/Levels/"
BOOSTERS = "Data/Boosters/"
BEHAVIOURS = "Data/Boosters/Behaviours/"

COLOURS = ["Red", "Blue", "Green", "Yellow", "Purple"]
SHAPES = ["Round", "Angular", "Prism"]
THEMES = ["Fruit", "Gem"]

# Tray poses by shape family: position offset, rotation (Euler degrees), scale.
POSES = {
    "Round": ((0.0, 0.05, 0.0), (15.0, 0.0, 180.0), 0.85),
    "Angular": ((0.0, 0.05, 0.0), (20.0, 35.0, 180.0), 0.75),
    "Prism": ((0.0, 0.1, 0.0), (0.0, 0.0, 180.0), 0.9),
}

# dataName, colour, shape, themes, pose overrides (rotation, scale)
KINDS = [
    ("Apple", "Red", "Round", ["Fruit"], {}),
    ("Cherry", "Red", "Round", ["Fruit"], {"scale": 1.0}),
    ("Heart", "Red", "Prism", [], {}),
    ("Ruby", "Red", "Angular", ["Gem"], {"rotation": (25.0, 45.0, 180.0)}),
    ("Dice", "Red", "Angular", [], {}),
    ("Bubble", "Blue", "Round", [], {"scale": 0.8}),
    ("Sapphire", "Blue", "Angular", ["Gem"], {"rotation": (25.0, 45.0, 180.0)}),
    ("Drop", "Blue", "Prism", [], {}),
    ("Snowflake", "Blue", "Prism", [], {"scale": 0.85}),
    ("Block", "Blue", "Angular", [], {"scale": 0.7}),
    ("Pear", "Green", "Round", ["Fruit"], {"rotation": (10.0, 0.0, 180.0)}),
    ("Lime", "Green", "Round", ["Fruit"], {"scale": 0.9}),
    ("Leaf", "Green", "Prism", [], {"rotation": (0.0, 0.0, 200.0)}),
    ("Clover", "Green", "Prism", [], {}),
    ("Emerald", "Green", "Angular", ["Gem"], {"rotation": (25.0, 45.0, 180.0)}),
    ("Lemon", "Yellow", "Round", ["Fruit"], {"rotation": (15.0, 0.0, 210.0)}),
    ("Banana", "Yellow", "Round", ["Fruit"], {"rotation": (10.0, 0.0, 215.0), "scale": 0.8}),
    ("Star", "Yellow", "Prism", [], {}),
    ("Moon", "Yellow", "Prism", [], {"rotation": (0.0, 0.0, 165.0)}),
    ("Topaz", "Yellow", "Angular", ["Gem"], {"rotation": (25.0, 45.0, 180.0)}),
    ("Grape", "Purple", "Round", ["Fruit"], {"scale": 0.95}),
    ("Plum", "Purple", "Round", ["Fruit"], {}),
    ("Amethyst", "Purple", "Angular", ["Gem"], {"rotation": (25.0, 45.0, 180.0)}),
    ("Gift", "Purple", "Angular", [], {"scale": 0.7}),
    ("Crown", "Purple", "Prism", [], {"scale": 0.8}),
]
# The fallback kind: carries no tag, so no tag pool ever draws it.
DEFAULT_KIND = ("Default", None, "Angular", [], {"scale": 0.7})

BOOSTER_KINDS = [("Fan", "BoosterFan"), ("Freeze", "BoosterFreeze"), ("Magnet", "BoosterMagnet"), ("Undo", "BoosterUndo")]


def vec3(v):
    return {"x": float(v[0]), "y": float(v[1]), "z": float(v[2])}


def asset(type_name, fields):
    return {"type": type_name, "fields": fields}


def kind_tags(kind):
    name, colour, shape, themes, _ = kind
    tags = ([colour] if colour else []) + ([shape] if name != "Default" else []) + themes
    return tags


def item_record(kind):
    name, _, shape, _, over = kind
    position, rotation, scale = POSES[shape]
    rotation = over.get("rotation", rotation)
    scale = over.get("scale", scale)
    return asset("ObjectData", {
        "id": "item-" + name.lower(),
        "dataName": name,
        "icon": name,
        "prefab": name,
        "tags": [TAGS + t for t in kind_tags(kind)],
        "position": vec3(position),
        "rotation": vec3(rotation),
        "scale": vec3((scale, scale, scale)),
    })


# ---- level plan entries -------------------------------------------------------------------------

def entry(selection, **fields):
    base = {
        "selectionType": selection,
        "isGameGoal": False,
        "isColorable": False,
        "color": {"r": 1.0, "g": 1.0, "b": 1.0, "a": 1.0},
        "objectData": None,
        "icon": None,
        "numberOfObjects": 3,
        "goalObjects": 1,
        "numberOfGoalsObjectsToSpawn": {"x": 3, "y": 33},
        "tags": [],
        "noGoalsObjects": 3,
        "numberOfObjectsToSpawn": {"x": 3, "y": 33},
    }
    base.update(fields)
    return base


def D(kind, count, goal=True):
    """DEFINED: `count` items of one kind, an objective of `count` when a goal."""
    return entry("DEFINED", isGameGoal=goal, objectData=ITEMS + kind, icon=kind, numberOfObjects=count)


def _random(selection, tags, goals, goal_range, nongoals, nongoal_range):
    return entry(selection, isGameGoal=goals > 0, goalObjects=max(goals, 1),
                 numberOfGoalsObjectsToSpawn={"x": goal_range[0], "y": goal_range[1]},
                 tags=[TAGS + t for t in tags], noGoalsObjects=nongoals,
                 numberOfObjectsToSpawn={"x": nongoal_range[0], "y": nongoal_range[1]})


def R(goals=0, goal_range=(3, 33), nongoals=0, nongoal_range=(3, 33)):
    """RANDOM: picks from the whole item catalogue."""
    return _random("RANDOM", [], goals, goal_range, nongoals, nongoal_range)


def C(tags, goals=0, goal_range=(3, 33), nongoals=0, nongoal_range=(3, 33)):
    """RANDOM_BY_COLLECTION: picks from the kinds carrying one of `tags`."""
    return _random("RANDOM_BY_COLLECTION", tags, goals, goal_range, nongoals, nongoal_range)


# (seconds, entries). Index = position in this list.
LEVELS_PLAN = [
    # Learning: defined goals, three or four kinds, a generous clock.
    (180, [D("Apple", 9), D("Pear", 9), D("Star", 6, goal=False)]),
    (180, [D("Cherry", 9), D("Bubble", 9), D("Leaf", 9, goal=False)]),
    (180, [D("Heart", 9), D("Lemon", 9), D("Moon", 6, goal=False), D("Drop", 6, goal=False)]),
    (180, [D("Grape", 12), D("Lime", 9), D("Dice", 9, goal=False), D("Gift", 6, goal=False)]),
    (180, [D("Ruby", 12), D("Sapphire", 12), D("Emerald", 9, goal=False), D("Topaz", 9, goal=False)]),
    (175, [D("Banana", 12), D("Star", 9), D("Crown", 12), D("Plum", 9, goal=False)]),
    # Defined goals among random distractors.
    (170, [D("Apple", 12), D("Clover", 9), R(nongoals=2, nongoal_range=(3, 10))]),
    (170, [D("Snowflake", 12), D("Cherry", 12), R(nongoals=3, nongoal_range=(3, 10))]),
    (165, [D("Moon", 12), D("Pear", 12), D("Block", 9, goal=False), R(nongoals=3, nongoal_range=(3, 10))]),
    (165, [D("Heart", 15), D("Leaf", 12), R(nongoals=3, nongoal_range=(6, 13))]),
    (160, [D("Crown", 12), D("Lemon", 12), D("Bubble", 12), R(nongoals=3, nongoal_range=(3, 13))]),
    (160, [D("Gift", 15), D("Drop", 12), R(nongoals=4, nongoal_range=(3, 13))]),
    # One random goal.
    (150, [R(goals=1, goal_range=(9, 13), nongoals=4, nongoal_range=(3, 13))]),
    (150, [C(["Fruit"], goals=1, goal_range=(9, 13), nongoals=2, nongoal_range=(6, 10)),
           R(nongoals=3, nongoal_range=(3, 13))]),
    (145, [C(["Gem"], goals=1, goal_range=(12, 16), nongoals=2, nongoal_range=(6, 10)),
           R(nongoals=3, nongoal_range=(3, 13))]),
    (145, [R(goals=1, goal_range=(12, 16), nongoals=5, nongoal_range=(3, 13))]),
    (140, [C(["Round"], goals=1, goal_range=(12, 16), nongoals=2, nongoal_range=(6, 13)),
           C(["Prism"], nongoals=2, nongoal_range=(6, 13)),
           R(nongoals=2, nongoal_range=(3, 10))]),
    (140, [C(["Red"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    (135, [C(["Blue"], goals=1, goal_range=(12, 16), nongoals=2, nongoal_range=(6, 10)),
           C(["Yellow"], nongoals=2, nongoal_range=(6, 10)),
           R(nongoals=3, nongoal_range=(3, 13))]),
    (135, [R(goals=1, goal_range=(15, 19), nongoals=6, nongoal_range=(3, 13))]),
    # Two goals from disjoint collections.
    (130, [C(["Red"], goals=1, goal_range=(9, 13)), C(["Green"], goals=1, goal_range=(9, 13)),
           R(nongoals=4, nongoal_range=(3, 13))]),
    (130, [C(["Round"], goals=1, goal_range=(9, 16)), C(["Angular"], goals=1, goal_range=(9, 16)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    (125, [C(["Fruit"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           C(["Gem"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           R(nongoals=4, nongoal_range=(3, 13))]),
    (125, [D("Star", 12), C(["Blue"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    (120, [C(["Purple"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(3, 10)),
           C(["Yellow"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(3, 10)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    (120, [C(["Prism"], goals=1, goal_range=(12, 19), nongoals=1, nongoal_range=(6, 13)),
           C(["Round"], goals=1, goal_range=(12, 19), nongoals=1, nongoal_range=(6, 13)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    (115, [C(["Green"], goals=1, goal_range=(15, 19)), C(["Red"], goals=1, goal_range=(15, 19)),
           C(["Angular"], nongoals=3, nongoal_range=(6, 13)),
           R(nongoals=4, nongoal_range=(3, 13))]),
    (115, [C(["Gem"], goals=1, goal_range=(15, 19), nongoals=1, nongoal_range=(6, 13)),
           C(["Fruit"], goals=1, goal_range=(15, 19), nongoals=1, nongoal_range=(6, 13)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    # Three goals, many kinds, a tight clock.
    (110, [C(["Red"], goals=1, goal_range=(9, 13)), C(["Blue"], goals=1, goal_range=(9, 13)),
           C(["Green"], goals=1, goal_range=(9, 13)), R(nongoals=6, nongoal_range=(3, 13))]),
    (110, [C(["Round"], goals=1, goal_range=(12, 16)), C(["Angular"], goals=1, goal_range=(12, 16)),
           C(["Prism"], goals=1, goal_range=(12, 16)), R(nongoals=6, nongoal_range=(3, 13))]),
    (105, [C(["Yellow"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           C(["Purple"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           C(["Red"], goals=1, goal_range=(12, 16)), R(nongoals=6, nongoal_range=(3, 13))]),
    (105, [D("Moon", 15), C(["Fruit"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           C(["Gem"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           R(nongoals=5, nongoal_range=(3, 13))]),
    (105, [C(["Blue"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(3, 10)),
           C(["Green"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(3, 10)),
           C(["Yellow"], goals=1, goal_range=(12, 16)), R(nongoals=7, nongoal_range=(3, 13))]),
    (105, [C(["Prism"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           C(["Angular"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           C(["Round"], goals=1, goal_range=(12, 16), nongoals=1, nongoal_range=(6, 10)),
           R(nongoals=3, nongoal_range=(3, 13))]),
    (95, [C(["Purple"], goals=1, goal_range=(12, 15)), C(["Red"], goals=1, goal_range=(12, 15)),
          C(["Blue"], goals=1, goal_range=(12, 15)),
          C(["Green", "Yellow"], nongoals=4, nongoal_range=(6, 13)),
          R(nongoals=5, nongoal_range=(3, 13))]),
    (95, [C(["Round"], goals=1, goal_range=(12, 15), nongoals=1, nongoal_range=(6, 10)),
          C(["Prism"], goals=1, goal_range=(12, 15), nongoals=1, nongoal_range=(6, 10)),
          C(["Gem"], goals=1, goal_range=(12, 15)), R(nongoals=6, nongoal_range=(3, 13))]),
]

MAX_HEAP = 150


def rounded(raw):
    return (raw // 3) * 3


def largest(r):
    return rounded(r[1] - 1)


def smallest(r):
    return rounded(r[0])


def pool_kinds(e, all_kinds):
    """Kind names of an entry's pool, with repeats for kinds carrying several of its tags."""
    if e["selectionType"] == "RANDOM":
        return [k[0] for k in all_kinds]
    tags = [t[len(TAGS):] for t in e["tags"]]
    return [k[0] for k in all_kinds for t in tags if t in kind_tags(k)]


def check_level(index, seconds, entries, all_kinds):
    where = f"level {index}"
    heap_max = heap_min = 0
    goal_items = 0
    picks = 0
    defined_goals = set()
    goal_pools = []
    random_goal_entries = 0
    for n, e in enumerate(entries):
        at = f"{where}, entry {n}"
        if e["selectionType"] == "DEFINED":
            count = e["numberOfObjects"]
            assert count > 0 and count % 3 == 0, f"{at}: DEFINED count {count} is not a positive multiple of 3"
            heap_max += count
            heap_min += count
            if e["isGameGoal"]:
                kind = e["objectData"][len(ITEMS):]
                assert kind not in defined_goals, f"{at}: goal kind {kind} repeated"
                defined_goals.add(kind)
                goal_items += count
            continue
        pool = pool_kinds(e, all_kinds)
        ranges = [("numberOfObjectsToSpawn", e["noGoalsObjects"])]
        if e["isGameGoal"]:
            assert e["goalObjects"] == 1, f"{at}: more than one goal pick per entry can repeat a kind"
            ranges.append(("numberOfGoalsObjectsToSpawn", 1))
            goal_pools.append(set(pool))
            if e["selectionType"] == "RANDOM":
                random_goal_entries += 1
            goal_items += largest(tuple(e["numberOfGoalsObjectsToSpawn"].values()))
        for key, count in ranges:
            r = (e[key]["x"], e[key]["y"])
            assert r[1] > r[0], f"{at}: empty range {key} {r}"
            assert smallest(r) >= 3, f"{at}: range {key} {r} can round to 0"
            heap_max += count * largest(r)
            heap_min += count * smallest(r)
            picks += count
        assert picks <= len(set(pool)), f"{at}: {picks} picks so far but only {len(set(pool))} kinds in the pool"
    assert heap_max <= MAX_HEAP, f"{where}: up to {heap_max} items, more than {MAX_HEAP}"
    if random_goal_entries:
        assert len(goal_pools) == 1 and not defined_goals, f"{where}: a RANDOM goal must be the level's only goal"
    for i, a in enumerate(goal_pools):
        assert not (a & defined_goals), f"{where}: a goal pool holds a DEFINED goal kind"
        for b in goal_pools[i + 1:]:
            assert not (a & b), f"{where}: two goal pools overlap"
    assert goal_items > 0, f"{where}: no objective"
    assert seconds >= 2 * goal_items + 15, f"{where}: {seconds} s is too short for {goal_items} goal items"
    return heap_min, heap_max


def build():
    files = {}
    all_kinds = KINDS + [DEFAULT_KIND]
    names = [k[0] for k in all_kinds]
    assert len(set(names)) == len(names), "kind names repeat"

    for tag in COLOURS + SHAPES + THEMES + ["Default"]:
        files[TAGS + tag] = asset("TagData", {"id": "tag-" + tag.lower(), "dataName": tag, "tag": tag})
    for kind in all_kinds:
        files[ITEMS + kind[0]] = item_record(kind)

    level_paths = []
    for index, (seconds, entries) in enumerate(LEVELS_PLAN):
        heap_min, heap_max = check_level(index, seconds, entries, all_kinds)
        name = f"Level {index:02d}"
        files[LEVELS + name] = asset("LevelData", {
            "id": f"level-{index:02d}",
            "dataName": name,
            "Index": index,
            "seconds": seconds,
            "TotalObjects": {"x": float(heap_min), "y": float(heap_max)},
            "items": entries,
        })
        level_paths.append(LEVELS + name)

    booster_paths = []
    for name, behaviour in BOOSTER_KINDS:
        files[BEHAVIOURS + name] = asset(behaviour, {})
        files[BOOSTERS + name] = asset("BoosterData", {
            "id": "booster-" + name.lower(),
            "dataName": name,
            "behaviour": BEHAVIOURS + name,
        })
        booster_paths.append(BOOSTERS + name)

    files["Resources/LevelList"] = asset("LevelList", {"Items": level_paths})
    files["Resources/ObjectList"] = asset("ObjectList", {"Items": [ITEMS + n for n in names], "filterItems": []})
    files["Resources/TagList"] = asset("TagList", {"Items": [TAGS + t for t in COLOURS + SHAPES + THEMES + ["Default"]]})
    files["Resources/BoosterList"] = asset("BoosterList", {"Items": booster_paths})
    return files


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--check", action="store_true", help="compare with the files on disk, write nothing")
    args = parser.parse_args()
    try:
        files = build()
    except AssertionError as e:
        print(f"make_content: {e}", file=sys.stderr)
        return 1
    stale = []
    for rel, content in files.items():
        path = ROOT / (rel + ".json")
        text = json.dumps(content, indent=4) + "\n"
        if args.check:
            if not path.is_file() or path.read_text() != text:
                stale.append(rel)
            continue
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    if stale:
        print("make_content: out of date: " + ", ".join(stale), file=sys.stderr)
        return 1
    print(f"make_content: {len(files)} files {'match' if args.check else 'written'} under {ROOT}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
