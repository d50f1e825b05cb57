#!/usr/bin/env python3
"""Makes the page's files that carry the app's name and icon, from the content's settings:

    web/make_page.py CONTENT_DIR WEB_DIR SITE_DIR

SITE_DIR/index.html is WEB_DIR/index.html with %APP_NAME% replaced by the name (escaped for
HTML); SITE_DIR/manifest.webmanifest is WEB_DIR/manifest.webmanifest with the name,
short_name, description and icons set; SITE_DIR/icon.png is a copy of the icon, and
SITE_DIR/icon-maskable.png its maskable form (the default icon drawn to the edges by
web/make_icon.py, a content's own icon as it is). The name and
the icon are settings.appName and settings.appIcon of CONTENT_DIR/settings.json, by the same
rules as the app (src/navigation/app_identity.h, whose numbers and defaults it reads, with
the caps on any picture of src/engine/runtime/assets.h): a value that is empty, longer than 30
characters, or not a square PNG picture of at least 192 pixels inside the content folder,
within the caps of a picture (16 MiB, a declared size within 4096x4096 pixels), is named in a
warning on stderr, as `fakecall check` names it, and replaced by the default ("Video call",
"images/app_icon.png"); a missing key is the default without a word."""
import html
import json
import os
import re
import shutil
import struct
import sys

import make_icon

SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "src")


def app_rules():
    """The app's own rule for its name and icon, read from the headers that state it (one
    rule for the app, `fakecall check` and the page): the defaults, the name's length, the
    icon's least side, and the caps on any picture of the content."""
    values = {}
    for header in ("navigation/app_identity.h", "engine/runtime/assets.h"):
        with open(os.path.join(SOURCE, header), encoding="utf-8") as f:
            for m in re.finditer(r"inline constexpr [\w:]+(?: [\w:]+)*\*? (k\w+) = ([^;]+);", f.read()):
                values[m.group(1)] = m.group(2).strip()

    def number(key):  # "192", "4096" or "16u << 20"
        parts = [int(p.strip().rstrip("uU")) for p in values[key].split("<<")]
        return parts[0] << parts[1] if len(parts) == 2 else parts[0]

    def text(key):
        return json.loads(values[key])
    return (text("kDefaultAppName"), text("kDefaultAppIcon"), number("kMaxAppNameLength"), number("kMinAppIconSide"),
            number("kMaxImageSide"), number("kMaxImageFileBytes"))


DEFAULT_NAME, DEFAULT_ICON, MAX_NAME, MIN_ICON_SIDE, MAX_PICTURE_SIDE, MAX_PICTURE_BYTES = app_rules()
PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def setting_text(value):
    # The app keeps numbers and bools as their JSON text.
    return value if isinstance(value, str) else json.dumps(value)


def png_size(path):
    """(width, height) from a PNG file's header, or None when it is not a PNG."""
    try:
        with open(path, "rb") as f:
            head = f.read(24)
    except OSError:
        return None
    if len(head) < 24 or head[:8] != PNG_SIGNATURE or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def icon_fault(content, icon):
    """Why the picture cannot be the page's icon, or None (with its size) when it can."""
    if not icon.lower().endswith(".png"):
        return "is not a PNG picture", None
    root = os.path.realpath(content)
    path = os.path.realpath(os.path.join(root, icon))
    if os.path.isabs(icon) or os.path.commonpath([root, path]) != root or not os.path.isfile(path):
        return "is not a picture (no such file in the content folder)", None
    if os.path.getsize(path) > MAX_PICTURE_BYTES:
        return (f"is not a picture ({os.path.join(content, icon)}: is {os.path.getsize(path)} bytes, more than the cap "
                f"of {MAX_PICTURE_BYTES >> 20} MiB)"), None
    size = png_size(path)
    if size is None:
        return "is not a picture (not a PNG file)", None
    w, h = size
    # As the app reads any picture: no side over four times the cap, no more pixels than a
    # square of the cap (src/engine/runtime/assets.cpp).
    if not (0 < w <= 4 * MAX_PICTURE_SIDE and 0 < h <= 4 * MAX_PICTURE_SIDE and w * h <= MAX_PICTURE_SIDE ** 2):
        return (f"is not a picture ({os.path.join(content, icon)}: a picture of {w}x{h} pixels is larger than the cap "
                f"of {MAX_PICTURE_SIDE}x{MAX_PICTURE_SIDE} pixels)"), None
    if w != h or w < MIN_ICON_SIDE:
        return f"is {w}x{h} pixels, not a square of at least {MIN_ICON_SIDE}", None
    return None, size


def identity(content, warn):
    """The app's name, the icon's path inside `content` and the icon's size."""
    file = os.path.join(content, "settings.json")
    with open(file, encoding="utf-8") as f:
        settings = json.load(f).get("settings", {})

    def fallback(key, what, default):
        warn(f"{file}: settings.{key} {what}; the default \"{default}\" is used")
        return default

    name = setting_text(settings.get("appName", DEFAULT_NAME))
    if not name.strip():
        name = fallback("appName", "is empty", DEFAULT_NAME)
    elif len(name) > MAX_NAME:
        name = fallback("appName", f"is {len(name)} characters, more than {MAX_NAME}", DEFAULT_NAME)
    icon = setting_text(settings.get("appIcon", DEFAULT_ICON))
    fault, size = ("is empty", None) if not icon.strip() else icon_fault(content, icon)
    if fault:
        icon = fallback("appIcon", fault if fault == "is empty" else f"\"{icon}\" {fault}", DEFAULT_ICON)
        size = png_size(os.path.join(content, icon))
    return name, icon, size


def make_page(content, web, site, warn):
    name, icon, (w, h) = identity(content, warn)
    with open(os.path.join(web, "index.html"), encoding="utf-8") as f:
        page = f.read().replace("%APP_NAME%", html.escape(name))
    with open(os.path.join(web, "manifest.webmanifest"), encoding="utf-8") as f:
        manifest = json.load(f)
    manifest.update(name=name, short_name=name, description=name,
                    icons=[{"src": "icon.png", "sizes": f"{w}x{h}", "type": "image/png", "purpose": "any"},
                           {"src": "icon-maskable.png", "sizes": f"{w}x{h}", "type": "image/png", "purpose": "maskable"}])
    os.makedirs(site, exist_ok=True)
    with open(os.path.join(site, "index.html"), "w", encoding="utf-8") as f:
        f.write(page)
    with open(os.path.join(site, "manifest.webmanifest"), "w", encoding="utf-8") as f:
        json.dump(manifest, f, indent=2, ensure_ascii=False)
        f.write("\n")
    shutil.copyfile(os.path.join(content, icon), os.path.join(site, "icon.png"))
    # The picture a phone crops to its own shape: the default camera drawn to the edges; a
    # content's own icon as it is.
    if icon == DEFAULT_ICON:
        make_icon.png(os.path.join(site, "icon-maskable.png"), w, make_icon.maskable)
    else:
        shutil.copyfile(os.path.join(content, icon), os.path.join(site, "icon-maskable.png"))


if __name__ == "__main__":
    if len(sys.argv) != 4:
        sys.exit("usage: make_page.py CONTENT_DIR WEB_DIR SITE_DIR")
    make_page(*sys.argv[1:], warn=lambda m: print("make_page: warning: " + m, file=sys.stderr))
