#!/usr/bin/env python3
"""Splits the content folder for the site: what the first scene needs, and the rest.

    split_content.py CONTENT FIRST SITE

FIRST becomes a copy of the files the page loads before the app starts (packed into
fakecall.data): every document and text file, the pictures and sounds the first scene names
(through the documents it names in turn), and each caller's caller.json and photo, which the
menu shows. Every other picture, sound and video (a caller's video, ringtone, greeting and
voices; the other scenes' pictures) is copied to SITE/content/ and listed in SITE/later.json
as {"files": [{"path", "url", "size"}]}, callers first: the page makes each a file of its
true size at once and fills it after the first frame (web/app.js).

A document that cannot be read keeps everything it might name in FIRST: the app then
reports it as it always does.
"""
import json
import os
import shutil
import sys

MEDIA = {".png", ".jpg", ".jpeg", ".wav", ".ogg", ".mp3", ".flac", ".webm", ".mp4", ".mkv", ".mov"}


def read_json(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f)
    except (OSError, ValueError):
        return None


def strings(value):
    """Every string in a JSON value, keys excepted."""
    if isinstance(value, str):
        yield value
    elif isinstance(value, list):
        for v in value:
            yield from strings(v)
    elif isinstance(value, dict):
        for v in value.values():
            yield from strings(v)


def named_by_first_scene(content):
    """The content paths the first scene's document names, following the documents it
    names; None when the settings or a document on the way cannot be read."""
    settings = read_json(os.path.join(content, "settings.json"))
    if not isinstance(settings, dict) or not isinstance(settings.get("scenes"), dict):
        return None
    scene = settings["scenes"].get(settings.get("firstScene"))
    if not isinstance(scene, str):
        return None
    named, read, todo = {scene}, set(), [scene]
    while todo:
        doc = todo.pop()
        if doc in read:
            continue
        read.add(doc)
        value = read_json(os.path.join(content, doc))
        if value is None:
            return None
        for s in strings(value):
            rel = os.path.normpath(s)
            if rel.endswith(".json") and os.path.isfile(os.path.join(content, rel)):
                todo.append(rel)
            named.add(rel)
    return named


def caller_photos(content):
    """callers/<id>/<photo> of every caller.json that names one; None when one cannot be
    read."""
    photos = set()
    root = os.path.join(content, "callers")
    for caller in sorted(os.listdir(root)) if os.path.isdir(root) else []:
        profile = os.path.join(root, caller, "caller.json")
        if not os.path.exists(profile):
            continue
        value = read_json(profile)
        if not isinstance(value, dict):
            return None
        if isinstance(value.get("photo"), str):
            photos.add(os.path.normpath(os.path.join("callers", caller, value["photo"])))
    return photos


def split(content):
    """(first, later): content-relative paths, later with the callers' files first."""
    files = []
    for dirpath, dirnames, names in os.walk(content):
        dirnames.sort()
        for n in sorted(names):
            files.append(os.path.relpath(os.path.join(dirpath, n), content))
    named, photos = named_by_first_scene(content), caller_photos(content)
    if named is None or photos is None:
        return files, []
    first, later = [], []
    for rel in files:
        media = os.path.splitext(rel)[1].lower() in MEDIA
        (later if media and rel not in named and rel not in photos else first).append(rel)
    later.sort(key=lambda rel: (not rel.startswith("callers" + os.sep), rel))
    return first, later


def copy_tree(content, rels, dest):
    if os.path.isdir(dest):
        shutil.rmtree(dest)
    for rel in rels:
        os.makedirs(os.path.dirname(os.path.join(dest, rel)), exist_ok=True)
        shutil.copy2(os.path.join(content, rel), os.path.join(dest, rel))


def main(argv):
    if len(argv) != 4:
        print("usage: split_content.py CONTENT FIRST SITE", file=sys.stderr)
        return 2
    content, first_dir, site = argv[1:]
    first, later = split(content)
    copy_tree(content, first, first_dir)
    copy_tree(content, later, os.path.join(site, "content"))
    listing = [{"path": "/content/" + rel.replace(os.sep, "/"), "url": "content/" + rel.replace(os.sep, "/"),
                "size": os.path.getsize(os.path.join(content, rel))} for rel in later]
    with open(os.path.join(site, "later.json"), "w", encoding="utf-8") as f:
        json.dump({"files": listing}, f, indent=1)
        f.write("\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
