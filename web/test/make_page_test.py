#!/usr/bin/env python3
"""The page's title, the manifest and the icon that web/make_page.py makes from a content
folder's settings, and the warning for each value it cannot use:
python3 web/test/make_page_test.py"""
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import unittest
import zlib

WEB = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
sys.path.insert(0, WEB)
import make_page  # noqa: E402


def png(w, h):
    """A grey PNG of w x h pixels."""
    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    rows = b"".join(b"\x00" + b"\x80" * (3 * w) for _ in range(h))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))


def png_header(w, h):
    """A PNG that only declares w x h pixels (its header, no pixels)."""
    ihdr = b"IHDR" + struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + struct.pack(">I", 13) + ihdr + struct.pack(">I", zlib.crc32(ihdr) & 0xFFFFFFFF) +
            struct.pack(">I", 0) + b"IEND" + struct.pack(">I", zlib.crc32(b"IEND") & 0xFFFFFFFF))


DEFAULT_ICON = png(512, 512)
PICTURES = {"images/app_icon.png": DEFAULT_ICON, "images/mine.png": png(192, 192),
            "images/small.png": png(191, 191), "images/wide.png": png(300, 200),
            "images/text.png": b"not a picture", "images/photo.jpg": b"\xff\xd8\xff",
            "images/huge.png": png_header(100000, 100000), "images/cap.png": png_header(4096, 4096),
            "images/over.png": png_header(4097, 4097),
            "images/heavy.png": png_header(256, 256) + b"\0" * (16 * 1024 * 1024 + 1 - len(png_header(256, 256))),
            "images/full.png": png_header(256, 256) + b"\0" * (16 * 1024 * 1024 - len(png_header(256, 256)))}


class MakePageTest(unittest.TestCase):
    def make(self, settings):
        """(title, manifest, icon bytes, warnings) for a content folder with these settings."""
        with tempfile.TemporaryDirectory() as root:
            content, site = os.path.join(root, "content"), os.path.join(root, "site")
            for rel, body in PICTURES.items():
                os.makedirs(os.path.dirname(os.path.join(content, rel)), exist_ok=True)
                with open(os.path.join(content, rel), "wb") as f:
                    f.write(body)
            with open(os.path.join(root, "outside.png"), "wb") as f:
                f.write(png(256, 256))
            with open(os.path.join(content, "settings.json"), "w", encoding="utf-8") as f:
                json.dump({"firstScene": "menu", "scenes": {}, "settings": settings}, f)
            warnings = []
            make_page.make_page(content, WEB, site, warnings.append)
            with open(os.path.join(site, "index.html"), encoding="utf-8") as f:
                page = f.read()
            with open(os.path.join(site, "manifest.webmanifest"), encoding="utf-8") as f:
                manifest = json.load(f)
            with open(os.path.join(site, "icon.png"), "rb") as f:
                icon = f.read()
            with open(os.path.join(site, "icon-maskable.png"), "rb") as f:
                self.maskable = f.read()
            self.assertNotIn("%APP_NAME%", page)
            title = page.split("<title>")[1].split("</title>")[0]
            return title, manifest, icon, [w.replace(content + os.sep, "") for w in warnings]

    def test_the_name_goes_into_the_title_and_the_manifest(self):
        cases = [  # appName, title, manifest name, warning
            ("Calls", "Calls", "Calls", None),
            ("x" * 30, "x" * 30, "x" * 30, None),
            ("é" * 30, "é" * 30, "é" * 30, None),  # characters, not bytes
            ("Tom & Jerry <3", "Tom &amp; Jerry &lt;3", "Tom & Jerry <3", None),
            ("x" * 31, "Video call", "Video call",
             'settings.json: settings.appName is 31 characters, more than 30; the default "Video call" is used'),
            ("", "Video call", "Video call",
             'settings.json: settings.appName is empty; the default "Video call" is used'),
            ("   ", "Video call", "Video call",
             'settings.json: settings.appName is empty; the default "Video call" is used'),
        ]
        for name, title, manifest_name, warning in cases:
            with self.subTest(name=name):
                got_title, manifest, _, warnings = self.make({"appName": name})
                self.assertEqual(got_title, title)
                self.assertEqual(manifest["name"], manifest_name)
                self.assertEqual(manifest["short_name"], manifest_name)
                self.assertEqual(warnings, [warning] if warning else [])

    def test_without_settings_the_page_names_no_trick(self):
        title, manifest, icon, warnings = self.make({})
        self.assertEqual((title, manifest["name"], manifest["description"]), ("Video call",) * 3)
        self.assertEqual(manifest["icons"], [{"src": "icon.png", "sizes": "512x512", "type": "image/png", "purpose": "any"},
                                             {"src": "icon-maskable.png", "sizes": "512x512", "type": "image/png",
                                              "purpose": "maskable"}])
        self.assertEqual((manifest["id"], manifest["orientation"]), ("./", "any"))
        self.assertEqual(icon, DEFAULT_ICON)
        self.assertEqual(warnings, [])

    def test_the_icon_is_a_square_picture_of_the_content(self):
        fallback = '; the default "images/app_icon.png" is used'
        cases = [  # appIcon, its size in the manifest, warning
            ("images/mine.png", "192x192", None),
            ("images/small.png", "512x512",
             'settings.json: settings.appIcon "images/small.png" is 191x191 pixels, not a square of at least 192' + fallback),
            ("images/wide.png", "512x512",
             'settings.json: settings.appIcon "images/wide.png" is 300x200 pixels, not a square of at least 192' + fallback),
            ("images/text.png", "512x512",
             'settings.json: settings.appIcon "images/text.png" is not a picture (not a PNG file)' + fallback),
            ("images/photo.jpg", "512x512",
             'settings.json: settings.appIcon "images/photo.jpg" is not a PNG picture' + fallback),
            ("images/none.png", "512x512",
             'settings.json: settings.appIcon "images/none.png" is not a picture (no such file in the content folder)' + fallback),
            ("../outside.png", "512x512",
             'settings.json: settings.appIcon "../outside.png" is not a picture (no such file in the content folder)' + fallback),
            ("", "512x512", "settings.json: settings.appIcon is empty" + fallback),
            # As `fakecall check` reads any picture: its declared size and its bytes within the caps.
            ("images/huge.png", "512x512",
             'settings.json: settings.appIcon "images/huge.png" is not a picture (images/huge.png: a picture of '
             '100000x100000 pixels is larger than the cap of 4096x4096 pixels)' + fallback),
            ("images/cap.png", "4096x4096", None),
            ("images/over.png", "512x512",
             'settings.json: settings.appIcon "images/over.png" is not a picture (images/over.png: a picture of '
             '4097x4097 pixels is larger than the cap of 4096x4096 pixels)' + fallback),
            ("images/full.png", "256x256", None),
            ("images/heavy.png", "512x512",
             'settings.json: settings.appIcon "images/heavy.png" is not a picture (images/heavy.png: is 16777217 bytes, '
             'more than the cap of 16 MiB)' + fallback),
        ]
        for path, size, warning in cases:
            with self.subTest(path=path):
                _, manifest, icon, warnings = self.make({"appIcon": path})
                self.assertEqual(manifest["icons"][0]["sizes"], size)
                self.assertEqual(icon, PICTURES.get(path, DEFAULT_ICON) if warning is None else DEFAULT_ICON)
                self.assertEqual(warnings, [warning] if warning else [])

    def test_the_maskable_icon_is_drawn_to_the_edges_for_the_default_and_the_content_s_own_else(self):
        def pixel(data, x, y):
            """The RGB of pixel (x, y) of an 8-bit RGB PNG without filters, as make_icon writes."""
            w = struct.unpack(">I", data[16:20])[0]
            rows = zlib.decompress(data[data.index(b"IDAT") + 4:data.index(b"IEND") - 8])
            at = y * (1 + 3 * w) + 1 + 3 * x
            return tuple(rows[at:at + 3])
        self.make({})
        self.assertEqual(self.maskable[:8], b"\x89PNG\r\n\x1a\n")
        self.assertEqual(struct.unpack(">II", self.maskable[16:24]), (512, 512))
        for x, y, rgb in [(0, 0, (32, 178, 90)), (511, 511, (32, 178, 90)), (0, 256, (32, 178, 90)),
                          (200, 256, (255, 255, 255))]:
            with self.subTest(x=x, y=y):
                self.assertEqual(pixel(self.maskable, x, y), rgb)
        _, manifest, _, _ = self.make({"appIcon": "images/mine.png"})
        self.assertEqual(self.maskable, PICTURES["images/mine.png"])
        self.assertEqual(manifest["icons"][1]["sizes"], "192x192")


class SameRuleAsCheckTest(unittest.TestCase):
    """The page's icon and `fakecall check`'s verdict on the same content, where the desktop
    program is built (build/ci): check says the default is used exactly when the page uses it."""
    FAKECALL = os.path.join(WEB, "..", "build", "ci", "src", "app", "fakecall")

    @unittest.skipUnless(os.path.exists(FAKECALL), "the desktop program is not built")
    def test_check_and_the_page_take_the_same_icon(self):
        source = os.path.join(WEB, "..", "content")
        for icon, picture in [("images/huge.png", png_header(100000, 100000)), ("images/mine.png", png(192, 192)),
                              ("images/small.png", png(191, 191))]:
            with self.subTest(icon=icon), tempfile.TemporaryDirectory() as root:
                content, site = os.path.join(root, "content"), os.path.join(root, "site")
                shutil.copytree(source, content, ignore=shutil.ignore_patterns("callers", "*.webm", "*.mp4", "*.wav"))
                os.makedirs(os.path.join(content, "callers"))
                with open(os.path.join(content, icon), "wb") as f:
                    f.write(picture)
                file = os.path.join(content, "settings.json")
                with open(file, encoding="utf-8") as f:
                    doc = json.load(f)
                doc.setdefault("settings", {})["appIcon"] = icon
                with open(file, "w", encoding="utf-8") as f:
                    json.dump(doc, f)
                warnings = []
                make_page.make_page(content, WEB, site, warnings.append)
                run = subprocess.run([self.FAKECALL, "check", content], capture_output=True, text=True, timeout=120)
                said = [line for line in run.stderr.splitlines() if "settings.appIcon" in line]
                self.assertEqual([line.replace("error: ", "").replace("warning: ", "") for line in said], warnings)
                with open(os.path.join(site, "icon.png"), "rb") as f:
                    self.assertEqual(f.read() == picture, not warnings)


if __name__ == "__main__":
    unittest.main()
