#!/usr/bin/env python3
"""Fails when an include line in a tree of floors climbs.

A tree of floors (the renderer, the game, the features) lists its floors from the ground up in
its CMakeLists.txt, one `morva_floor(<tree> <folder> [STANDS_ON <floors>...] [LIBS ...])` line
each (cmake/MorvaFloors.cmake). Every include line of a file in the tree that names a folder of
the same tree must name the file's own folder or one its floor stands on (directly or through
the floors below); a private header (a name ending in local.h) is read only within its own
folder. Each include that breaks this is listed with its file and line, and so is every folder
of the tree on no floor. Floors stand only on floors listed before them, so a tree that passes
has no include loop between its folders.

An include is read as the compiler reads it: a path relative to the including file ("../x.h")
is resolved from the file's folder; a path with a folder ("combat/combat.h") names that folder
when the tree has it (otherwise it belongs to another library); a bare name is a file beside
the includer.

Usage: floors.py <tree folder>...   e.g. floors.py src/renderer src/game src/features
"""
import os
import re
import sys

FLOOR = re.compile(r"^\s*morva_floor\(\s*(\w+)\s+(\w+)([^)]*)\)", re.M)
INCLUDE = re.compile(r'^\s*#\s*include\s*["<]([^">]+)[">]')
SOURCES = (".h", ".hpp", ".cpp", ".inc", ".hlsl")


def floors_of(tree):
    """The tree's floors in order, each with the set of floors it stands on, transitively."""
    text = open(os.path.join(tree, "CMakeLists.txt"), encoding="utf-8").read()
    order, below = [], {}
    for _, folder, rest in FLOOR.findall(text):
        words = rest.split()
        stands = set()
        if "STANDS_ON" in words:
            for w in words[words.index("STANDS_ON") + 1:]:
                if w in ("LIBS", "STANDS_ON"):
                    break
                stands.add(w)
        reach = set()
        for s in stands:
            reach |= {s} | below.get(s, set())
        order.append(folder)
        below[folder] = reach
    return order, below


def target_of(tree, file, path, folders):
    """The folder of the tree an include line names, or None for another library or a neighbour."""
    if path.startswith("./") or path.startswith("../"):
        full = os.path.normpath(os.path.join(os.path.dirname(file), path))
        rel = os.path.relpath(full, tree)
        if rel.startswith(".."):
            return None
        parts = rel.split(os.sep)
        return parts[0] if len(parts) > 1 else None
    if "/" in path:
        first = path.split("/")[0]
        return first if first in folders else None
    return None


def check(tree):
    tree = tree.rstrip("/")
    order, below = floors_of(tree)
    if not order:
        return [f"{tree}: no morva_floor() lines in its CMakeLists.txt"], 0
    level = {f: i + 1 for i, f in enumerate(order)}
    folders = sorted(d for d in os.listdir(tree) if os.path.isdir(os.path.join(tree, d)))
    problems = []
    for d in folders:
        if d not in level and any(files for _, _, files in os.walk(os.path.join(tree, d))):
            problems.append(f"{tree}/{d}/: folder on no floor")
    for own in folders:
        for dirpath, _, files in sorted(os.walk(os.path.join(tree, own))):
            for name in sorted(files):
                if not name.endswith(SOURCES):
                    continue
                file = os.path.join(dirpath, name)
                shown = os.path.relpath(file, tree)
                with open(file, encoding="utf-8", errors="replace") as f:
                    for number, line in enumerate(f, 1):
                        m = INCLUDE.match(line)
                        if not m:
                            continue
                        path = m.group(1)
                        target = target_of(tree, file, path, folders)
                        if target is None or target == own:
                            continue
                        where = f"{tree}/{shown}:{number}: includes \"{path}\""
                        if target not in level:
                            problems.append(f"{where}: folder {target} is on no floor")
                        elif own not in level:
                            continue  # the folder is listed above
                        elif path.endswith("local.h"):
                            problems.append(f"{where}: a private header of {target}")
                        elif level[target] > level[own]:
                            problems.append(f"{where}: {target} (floor {level[target]}) is above "
                                            f"{own} (floor {level[own]})")
                        elif target not in below[own]:
                            problems.append(f"{where}: {own} does not stand on {target}")
    return problems, len(order)


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    bad = 0
    for tree in argv[1:]:
        problems, count = check(tree)
        for p in problems:
            print(p)
        bad += len(problems)
        if not problems:
            print(f"{tree}: no include climbs ({count} floors)")
    if bad:
        print(f"{bad} include(s) or folder(s) out of their floors")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
