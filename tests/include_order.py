#!/usr/bin/env python3
"""Checks that the engine's folders include only themselves and the folders below them, and
that the behaviour modules include no other module.

The order is the one the engine guide draws: the table of folders in src/engine/README.md,
read top to bottom ("Folders, in dependency order"). A file under src/engine/<folder>/ may
include "engine/<other>/..." only where <other> comes no later than <folder>; a folder
inside a layer's folder (runtime/loader/) belongs to that layer.

The behaviour modules are the folders FC_BEHAVIOUR_MODULES lists in cmake/modules.cmake. A
file of one includes no file of another ("caller/..." from src/call/), and no file under
src/engine/ or src/platform/ includes one: what two modules share lives below them.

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
ANY_INCLUDE = re.compile(r'^\s*#\s*include\s+"([a-z_]+)/')
# Crossings that are on the tree already and wait for their mend, as (module, module it
# includes): printed at every run, never an error. Each one removed when it is mended; a new
# one is never added here.
KNOWN_CROSSINGS = {("listen", "caller")}
MODULES = re.compile(r"set\(FC_BEHAVIOUR_MODULES\b(.*?)\)", re.S)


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


def modules(root):
    """The behaviour modules, as cmake/modules.cmake lists them (comments dropped)."""
    with open(os.path.join(root, "cmake", "modules.cmake"), encoding="utf-8") as f:
        m = MODULES.search(f.read())
    if not m:
        return []
    return [line.split("#")[0].strip() for line in m.group(1).splitlines() if line.split("#")[0].strip()]


def sources(root, folder):
    """The .h and .cpp files under src/<folder>/, with their paths from the root."""
    top = os.path.join(root, "src", folder)
    for dirpath, _, files in os.walk(top):
        for name in sorted(files):
            if name.endswith((".h", ".cpp")):
                yield os.path.join(dirpath, name)


def module_includes(root, known=frozenset()):
    """Crossing includes, and those of them in `known` apart (reported, not errors)."""
    mods = modules(root)
    found, waiting = [], []
    for folder in mods + ["engine", "platform"]:
        for file in sources(root, folder):
            with open(file, encoding="utf-8") as f:
                for n, line in enumerate(f, 1):
                    m = ANY_INCLUDE.match(line)
                    if not m or m.group(1) not in mods or m.group(1) == folder:
                        continue
                    kind = "another behaviour module" if folder in mods else "a behaviour module"
                    line_ = f"{os.path.relpath(file, root)}:{n}: {folder}/ includes {m.group(1)}/, {kind}"
                    (waiting if (folder, m.group(1)) in known else found).append(line_)
    return mods, found, waiting


def self_test(root):
    with tempfile.TemporaryDirectory() as tmp:
        shutil.copytree(os.path.join(root, "src"), os.path.join(tmp, "src"))
        shutil.copytree(os.path.join(root, "cmake"), os.path.join(tmp, "cmake"))
        order, found = upward_includes(tmp)
        mods, crossing, _ = module_includes(tmp, KNOWN_CROSSINGS)
        if found or crossing:
            print("self-test: the tree has upward or crossing includes already:", *found, *crossing, sep="\n  ")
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
        os.remove(planted)
        first, last = mods[0], mods[-1]
        plants = {
            os.path.join("src", last, "planted.cpp"): f"{last}/ includes {first}/, another behaviour module",
            os.path.join("src", "platform", "planted.h"): f"platform/ includes {first}/, a behaviour module",
            os.path.join("src", "engine", low, "planted.h"): f"engine/ includes {first}/, a behaviour module",
        }
        for path in plants:
            with open(os.path.join(tmp, path), "w", encoding="utf-8") as f:
                f.write(f'#pragma once\n#include "{first}/anything.h"\n')
        _, crossing, _ = module_includes(tmp, KNOWN_CROSSINGS)
        want = sorted(f"{path}:2: {what}" for path, what in plants.items())
        if sorted(crossing) != want:
            print("self-test: the planted crossing includes were not reported as expected:", *crossing, sep="\n  ")
            return 1
    print(f"self-test: an include from {low}/ up to {high}/ is found, and includes of {first}/ from {last}/, "
          "platform/ and the engine")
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
    mods, crossing, waiting = module_includes(root, KNOWN_CROSSINGS)
    if len(mods) < 2:
        print("include order: no FC_BEHAVIOUR_MODULES in cmake/modules.cmake")
        return 1
    for line in found + crossing:
        print(line)
    for line in waiting:
        print("known, to be mended: " + line)
    if found or crossing:
        return 1
    print("include order: " + " < ".join(order) + ": no upward include; the modules " + ", ".join(mods) +
          " include none of each other" + (" but the known crossings above" if waiting else ""))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
