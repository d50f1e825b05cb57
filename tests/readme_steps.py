#!/usr/bin/env python3
"""The README's steps name controls and screens as the app shows them.

Every name the README sets in italics (*Call now*) is a text of the bundled scenes
(content/scenes/*.json), a text of the page's own screens (web/*.js, web/index.html; a number
in it may be the page's counter, as in *Message 1 ask*), of the overlays the app draws itself
(src/platform/services/*.cpp), or a name of another program's screen (the browser's, the
phone's), listed below. A step that names a
control the app does not have ("Start call" for "Call now") fails, naming it.

    readme_steps.py ROOT          check ROOT/README.md against ROOT's content and page
    readme_steps.py --self-test   check a small README, one step of it wrong, and expect it found
"""
import json
import pathlib
import re
import sys
import tempfile

# Names on the screens of the browser and the phone's system, which the README's set-up steps
# walk through: not the app's.
OUTSIDE = {
    "About", "Add to Home Screen", "Add to Home screen", "Advanced", "CA certificate", "Certificate Trust Settings",
    "Encryption & credentials", "General", "Install a certificate", "Install app", "Port forwarding",
    "Proceed to … (unsafe)", "Remote devices", "Security", "Settings", "Show Details",
    "This Connection Is Not Private", "VPN & Device Management", "Visit Website", "Your connection is not private",
    "visit this website", "⋮",
}


def italics(readme):
    names = re.findall(r"(?<![*\w`])\*([^*\n]+(?:\n[^*\n]+)?)\*(?![*\w])", readme)
    return sorted({" ".join(n.split()) for n in names})


def scene_texts(root):
    texts = set()

    def walk(o):
        for c in o.get("components", []):
            if c.get("type") == "Text" and c.get("text"):
                texts.add(c["text"])
        for ch in o.get("children", []):
            walk(ch)

    for scene in sorted((root / "content" / "scenes").glob("*.json")):
        for o in json.loads(scene.read_text(encoding="utf-8"))["objects"]:
            walk(o)
    return texts


def page_text(root):
    web = root / "web"
    files = sorted(web.glob("*.js")) + [web / "index.html"] + sorted((root / "src/platform/services").glob("*.cpp"))
    return "\n".join(p.read_text(encoding="utf-8") for p in files if p.exists())


def unknown(root):
    """The README's italic names that neither the app nor another program shows."""
    scenes = scene_texts(root)
    page = page_text(root)
    missing = []
    for name in italics((root / "README.md").read_text(encoding="utf-8")):
        if name in OUTSIDE or any(t == name or t.startswith(name + " ") for t in scenes):
            continue
        pattern = re.sub(r"\\ (\d+)\\ ", lambda m: r"\ (?:" + m.group(1) + r"|\$\{[^}]+\})\ ", re.escape(name))
        if re.search(r"[\"'>`]" + pattern + r"[\"'<`]", page):
            continue
        missing.append(name)
    return missing


def self_test():
    with tempfile.TemporaryDirectory(prefix="fc-readme-") as d:
        root = pathlib.Path(d)
        (root / "content" / "scenes").mkdir(parents=True)
        (root / "web").mkdir()
        scene = {"objects": [{"name": "Canvas", "children": [
            {"name": "B", "components": [{"type": "Text", "text": "Call now"}]},
            {"name": "S", "components": [{"type": "Text", "text": "Call ended"}]}]}]}
        (root / "content" / "scenes" / "menu.json").write_text(json.dumps(scene), encoding="utf-8")
        (root / "web" / "index.html").write_text('<button id="x">New caller</button>', encoding="utf-8")
        (root / "web" / "form.js").write_text("field(`Message ${i} ask`);", encoding="utf-8")
        (root / "README.md").write_text("Tap *Call now*, then *Start call*; *Call ended*, *New\ncaller*, *Message 2 ask*, *Settings*.\n",
                                        encoding="utf-8")
        found = unknown(root)
        if found != ["Start call"]:
            print(f"readme_steps self-test: expected ['Start call'], found {found}")
            return 1
    print("readme_steps self-test: the wrong step is found, the right ones pass")
    return 0


def main(argv):
    if argv[1:] == ["--self-test"]:
        return self_test()
    if len(argv) != 2:
        print(__doc__)
        return 2
    missing = unknown(pathlib.Path(argv[1]))
    for name in missing:
        print(f"README.md names *{name}*, which no screen of the app shows")
    if not missing:
        print("README.md: every control and screen it names is the app's own or another program's")
    return 1 if missing else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
