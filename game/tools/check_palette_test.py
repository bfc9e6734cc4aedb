#!/usr/bin/env python3
"""Tests of check_palette.py: its colour science against published figures, and each rule
failing on a small set of item templates that breaks it (and only it)."""
import copy
import json
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent))
import check_palette  # noqa: E402

SCRIPT = Path(__file__).resolve().parent / "check_palette.py"

GOOD = [
    {"name": "Apple", "id": 1, "mesh": "Apple", "outline": "round", "color": {"x": 0.91, "y": 0.2, "z": 0.17, "w": 1}},
    {"name": "Lemon", "id": 2, "mesh": "Lemon", "outline": "round", "color": {"x": 1.0, "y": 0.89, "z": 0.23, "w": 1}},
    {"name": "Star", "id": 3, "mesh": "Star", "outline": "flat", "color": {"x": 1.0, "y": 0.76, "z": 0.12, "w": 1}},
]
FLOOR = {"x": 0.13, "y": 0.14, "z": 0.27, "w": 1}


def run(templates, floor=FLOOR):
    with tempfile.TemporaryDirectory() as d:
        prefabs = Path(d) / "Prefabs"
        prefabs.mkdir()
        (prefabs / "ItemTemplates.json").write_text(json.dumps({"type": "ItemTemplateList", "fields": {"templates": templates}}))
        (prefabs / "SceneLooks.json").write_text(json.dumps({"type": "SceneLooks", "fields": {"floor": floor}}))
        p = subprocess.run([sys.executable, str(SCRIPT), "--assets", d], capture_output=True, text=True)
        return p.returncode, p.stderr


class ColourScience(unittest.TestCase):
    def test_ciede2000_matches_published_pairs(self):
        # Sharma, Wu and Dalal's test data: (Lab 1, Lab 2, dE00).
        cases = [
            ((50.0, 2.6772, -79.7751), (50.0, 0.0, -82.7485), 2.0425),
            ((50.0, -1.3802, -84.2814), (50.0, 0.0, -82.7485), 1.0000),
            ((50.0, 2.5, 0.0), (73.0, 25.0, -18.0), 27.1492),
            ((63.0109, -31.0961, -5.8663), (62.8187, -29.7946, -4.0864), 1.2630),
            ((2.0776, 0.0795, -1.1350), (0.9033, -0.0636, -0.5514), 0.9082),
        ]
        for lab1, lab2, expected in cases:
            with self.subTest(lab1=lab1, lab2=lab2):
                self.assertAlmostEqual(check_palette.delta_e2000(lab1, lab2), expected, places=3)
                self.assertAlmostEqual(check_palette.delta_e2000(lab2, lab1), expected, places=3)

    def test_luminance_and_contrast_follow_the_srgb_definition(self):
        self.assertAlmostEqual(check_palette.luminance((1, 1, 1)), 1.0, places=4)
        self.assertAlmostEqual(check_palette.luminance((0, 0, 0)), 0.0, places=6)
        self.assertAlmostEqual(check_palette.luminance((0.5, 0.5, 0.5)), 0.2140, places=3)
        self.assertAlmostEqual(check_palette.contrast((1, 1, 1), (0, 0, 0)), 21.0, places=3)
        white = check_palette.lab((1, 1, 1))
        self.assertAlmostEqual(white[0], 100.0, places=2)
        self.assertAlmostEqual(white[1], 0.0, places=2)


class Rules(unittest.TestCase):
    def test_a_sound_palette_passes(self):
        code, err = run(GOOD)
        self.assertEqual(code, 0, err)

    def test_each_broken_rule_fails_with_a_line_that_names_it(self):
        def changed(index, **fields):
            t = copy.deepcopy(GOOD)
            t[index].update(fields)
            return t

        cases = [
            ("dark against the floor", changed(0, color={"x": 0.3, "y": 0.05, "z": 0.08, "w": 1}), "Apple: luminance"),
            ("a shared mesh", changed(1, mesh="Apple"), "Lemon: shares the mesh 'Apple' with Apple"),
            ("look-alikes too close in colour", changed(2, outline="round", color={"x": 1.0, "y": 0.87, "z": 0.25, "w": 1}),
             "Lemon and Star: both 'round' outlines"),
            ("no outline family", changed(2, outline=""), "Star: no outline family"),
        ]
        for what, templates, message in cases:
            with self.subTest(what):
                code, err = run(templates)
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)
                self.assertEqual(len(err.strip().splitlines()), 1, err)

    def test_close_colours_of_different_outlines_pass(self):
        # Lemon and Star are about 10 apart, but a lemon and a star do not look alike.
        self.assertLess(check_palette.delta_e2000(check_palette.lab((1.0, 0.89, 0.23)), check_palette.lab((1.0, 0.76, 0.12))), 20)
        code, err = run(GOOD)
        self.assertEqual(code, 0, err)

    def test_unreadable_data_is_one_clear_line(self):
        code, err = run([{"name": "Apple", "mesh": "Apple", "outline": "round", "color": {"x": "red"}}])
        self.assertEqual(code, 2)
        self.assertIn("templates[0] (Apple): colour needs numbers x, y, z", err)


if __name__ == "__main__":
    unittest.main()
