#!/usr/bin/env python3
"""Fails when a console address of the game's memory is written as a number outside the map.

The map (src/game/memory/) names every global word, table and record the code reads once; the
game's functions are named in the generated function table. Anywhere else in the game, the
features, the shell or the updater, an address of the console's memory (0x80000000 and up,
below the end of its 8 MB) written as a number is either a second name for something the map
names, a call to a built function by number, or a global nobody named: each is listed with its
file and line. The function tables (`functions.inc`, rows of the game's own function addresses)
are the one place a function's address is written. Comments and strings are not code.

Also fails when one address has two names in the map.

Usage: memory_map_check.py <repository> [folder ...]   (default folders: src)
"""
import pathlib
import re
import sys

LITERAL = re.compile(r"\b0[xX]80[0-7][0-9A-Fa-f]{5}(?![0-9A-Fa-f])(?:[uU]?[lL]{0,2})(?!\w)")
MAP = "src/game/memory"
TABLE_ROW = re.compile(r"^\s*GAME_(ENTRY|REPLACEMENT)\(")
NAMED = re.compile(r"(?:inline\s+)?constexpr\s+(?:std::)?uint32_t\s+(\w+)\s*=\s*(0[xX][0-9A-Fa-f]+)")


def code_only(text):
    """The text with comments, strings and character literals blanked, line breaks kept."""
    out = []
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            out.append(" " * (j - i))
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        elif c == '"' or c == "'":
            j = i + 1
            while j < n and text[j] != c and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            j = min(j + 1, n)
            out.append(" " * (j - i))
            i = j
        elif text.startswith('R"', i):
            m = re.match(r'R"([^(]*)\(', text[i:])
            end = text.find(")" + (m.group(1) if m else "") + '"', i)
            j = n if end < 0 else end + len(m.group(1) if m else "") + 2
            out.append("".join(ch if ch == "\n" else " " for ch in text[i:j]))
            i = j
        else:
            out.append(c)
            i += 1
    return "".join(out)


def sources(root, folders):
    for folder in folders:
        for p in sorted((root / folder).rglob("*")):
            if p.suffix in (".h", ".hpp", ".cpp", ".cc", ".inc") and p.is_file():
                yield p


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip().splitlines()[-1])
        return 2
    root = pathlib.Path(argv[1]).resolve()
    folders = argv[2:] or ["src"]
    problems = []
    names = {}
    for p in sources(root, folders):
        rel = p.relative_to(root).as_posix()
        text = p.read_text(errors="replace")
        code = code_only(text)
        if rel.startswith(MAP + "/"):
            for m in NAMED.finditer(code):
                value = int(m.group(2), 16)
                names.setdefault(value, []).append(f"{rel}: {m.group(1)}")
            continue
        for number, (line, raw) in enumerate(zip(code.splitlines(), text.splitlines()), 1):
            if p.name == "functions.inc" and TABLE_ROW.match(line):
                continue
            for m in LITERAL.finditer(line):
                problems.append(f"{rel}:{number}: {m.group(0)} written as a number: {raw.strip()[:100]}")
    for value, where in sorted(names.items()):
        if len(where) > 1 and 0x80000000 <= value < 0x80800000:
            problems.append(f"0x{value:08X} has {len(where)} names in the map: " + "; ".join(where))
    for line in problems:
        print(line)
    if problems:
        print(f"memory_map_check: {len(problems)} place(s)")
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
