#!/usr/bin/env python3
"""What web/split_content.py puts before the first frame and what after it, on small content
folders: python3 web/test/split_content_test.py"""
import json
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import split_content  # noqa: E402


def make(root, files):
    for rel, body in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "w", encoding="utf-8") as f:
            f.write(body if isinstance(body, str) else json.dumps(body))


SETTINGS = {"firstScene": "menu", "scenes": {"menu": "scenes/menu.json", "call": "scenes/call.json"}}
MENU = {"objects": [{"name": "Bg", "components": [{"type": "Image", "sprite": {"asset": "images/bg.png"}}]},
                    {"name": "Part", "prefab": "scenes/part.json"}]}
CONTENT = {
    "settings.json": SETTINGS,
    "scenes/menu.json": MENU,
    "scenes/part.json": {"sound": "sounds/music.wav"},
    "scenes/call.json": {"sprite": "images/ring.png"},
    "images/bg.png": "png", "images/ring.png": "png", "images/unused.png": "png",
    "sounds/music.wav": "wav", "demo/demo.script": "tap Start",
    "callers/ann/caller.json": {"name": "Ann", "photo": "face.png", "ringtone": "ring.wav"},
    "callers/ann/face.png": "png", "callers/ann/ring.wav": "wav", "callers/ann/video.webm": "webm",
}


class SplitTest(unittest.TestCase):
    def split(self, files):
        with tempfile.TemporaryDirectory() as root:
            make(root, files)
            first, later = split_content.split(root)
        return sorted(first), later

    def test_the_first_scene_and_the_callers_faces_come_first(self):
        first, later = self.split(CONTENT)
        self.assertEqual(first, ["callers/ann/caller.json", "callers/ann/face.png", "demo/demo.script", "images/bg.png",
                                 "scenes/call.json", "scenes/menu.json", "scenes/part.json", "settings.json",
                                 "sounds/music.wav"])
        # the callers' files first, then the rest by name
        self.assertEqual(later, ["callers/ann/ring.wav", "callers/ann/video.webm", "images/ring.png", "images/unused.png"])

    def test_unreadable_documents_keep_everything_first(self):
        cases = {
            "settings not JSON": {"settings.json": "{"},
            "no first scene": {"settings.json": {"scenes": {"menu": "scenes/menu.json"}}},
            "first scene not JSON": {"scenes/menu.json": "[1,"},
            "a caller.json not JSON": {"callers/ann/caller.json": "nope"},
        }
        for name, change in cases.items():
            with self.subTest(name):
                files = dict(CONTENT, **change)
                first, later = self.split(files)
                self.assertEqual(later, [])
                self.assertEqual(len(first), len(files))

    def test_a_document_named_by_the_first_scene_only_if_it_exists(self):
        # "scenes/gone.json" is not a file: a string, not a document to follow
        files = dict(CONTENT, **{"scenes/menu.json": {"note": "scenes/gone.json", "bg": "images/bg.png"}})
        first, later = self.split(files)
        self.assertIn("images/bg.png", first)
        self.assertIn("sounds/music.wav", later)

    def test_the_site_list_gives_each_file_its_size(self):
        with tempfile.TemporaryDirectory() as root:
            make(os.path.join(root, "content"), CONTENT)
            self.assertEqual(split_content.main(["split", os.path.join(root, "content"), os.path.join(root, "first"),
                                                 os.path.join(root, "site")]), 0)
            with open(os.path.join(root, "site", "later.json"), encoding="utf-8") as f:
                listing = json.load(f)["files"]
            self.assertEqual(listing[0], {"path": "/content/callers/ann/ring.wav", "url": "content/callers/ann/ring.wav",
                                          "size": 3})
            self.assertEqual(len(listing), 4)
            self.assertTrue(os.path.isfile(os.path.join(root, "site", "content", "callers", "ann", "video.webm")))
            self.assertFalse(os.path.exists(os.path.join(root, "first", "callers", "ann", "video.webm")))
            self.assertTrue(os.path.isfile(os.path.join(root, "first", "callers", "ann", "face.png")))


if __name__ == "__main__":
    unittest.main()
