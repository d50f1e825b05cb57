#!/usr/bin/env python3
"""Checks that the engine's folders include only themselves and the folders below them.

The order is the one the engine guide draws: the table of folders in src/engine/README.md,
read top to bottom ("Folders, in dependency order"). A file under src/engine/<folder>/ may
include "engine/<other>/..." only where <other> comes no later than <folder>; a folder
inside a layer's folder (runtime/loader/) belongs to that layer.

    include_order.py [ROOT]      checks ROOT (default: the repository); exit 1 on an upward include
    include_order.py --self-test plants an upward include in a copy and expects it to be found
"""
import os
import re
import shutil
import sys
import tempfile

ROW = re.compile(r"^\|\s*`([a-z_]+)/`")
INCLUDE = re.compile(r'^\s*#\s*include\s+"engine/([a-z_]+)/')


def layers(root):
    """The guide's folders in order; subfolders rows (runtime/loader/) are skipped."""
    order = []
    with open(os.path.join(root, "src", "engine", "README.md"), encoding="utf-8") as f:
        for line in f:
            m = ROW.match(line)
            if m and m.group(1) not in order:
                order.append(m.group(1))
    return order


def upward_includes(root):
    order = layers(root)
    rank = {name: i for i, name in enumerate(order)}
    engine = os.path.join(root, "src", "engine")
    found = []
    for folder in sorted(os.listdir(engine)):
        path = os.path.join(engine, folder)
        if not os.path.isdir(path):
            continue
        if folder not in rank:
            found.append(f"src/engine/{folder}/: a folder the engine guide does not place in its order")
            continue
        for dirpath, _, files in os.walk(path):
            for name in sorted(files):
                if not name.endswith((".h", ".cpp")):
                    continue
                file = os.path.join(dirpath, name)
                with open(file, encoding="utf-8") as f:
                    for n, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        target = m.group(1)
                        if target not in rank:
                            found.append(f"{os.path.relpath(file, root)}:{n}: includes engine/{target}/, "
                                         "a folder the engine guide does not place in its order")
                        elif rank[target] > rank[folder]:
                            found.append(f"{os.path.relpath(file, root)}:{n}: {folder}/ includes engine/{target}/, "
                                         f"which the engine guide puts above it")
    return order, found


def self_test(root):
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copytree(os.path.join(root, "src", "engine"), os.path.join(tmp, "src", "engine"))
        order, found = upward_includes(tmp)
        if found:
            print("self-test: the tree has upward includes already:", *found, sep="\n  ")
            return 1
        low, high = order[0], order[-1]
        planted = os.path.join(tmp, "src", "engine", low, "planted.h")
        with open(planted, "w", encoding="utf-8") as f:
            f.write(f'#pragma once\n#include "engine/{high}/anything.h"\n')
        _, found = upward_includes(tmp)
        want = f"src/engine/{low}/planted.h:2: {low}/ includes engine/{high}/, which the engine guide puts above it"
        if found != [want]:
            print("self-test: the planted upward include was not reported as expected:", *found, sep="\n  ")
            return 1
    print(f"self-test: an include from {low}/ up to {high}/ is found")
    return 0


def main(argv):
    here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
    if argv[1:2] == ["--self-test"]:
        return self_test(here)
    root = argv[1] if len(argv) > 1 else here
    order, found = upward_includes(root)
    if len(order) < 2:
        print("include order: no folder table in src/engine/README.md")
        return 1
    for line in found:
        print(line)
    if found:
        return 1
    print("include order: " + " < ".join(order) + ": no upward include")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
