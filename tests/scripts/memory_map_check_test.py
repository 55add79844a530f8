#!/usr/bin/env python3
"""The memory map check on small trees of its own: what counts as an address written as a number,
where one may stand, and two names for one address."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 and sys.argv[1].endswith(".py") else None


def run(root, *args):
    p = subprocess.run([sys.executable, str(SCRIPT), str(root), *args], capture_output=True, text=True)
    return p.returncode, p.stdout


class Check(unittest.TestCase):
    def tree(self, files):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        root = pathlib.Path(d.name)
        for name, text in files.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return root

    def test_places(self):
        map_h = "namespace game::mem {\ninline constexpr uint32_t party = 0x800D9684;\n}\n"
        cases = [
            ("a name from the map", "uint32_t p = mem::party;\n", 0),
            ("a number in code", "uint32_t p = ld(rdram, 0x800D9684);\n", 1),
            ("a number with a suffix", "f(0x800D9684u);\n", 1),
            ("in a line comment", "f(x);  // the party word, 0x800D9684\n", 0),
            ("in a block comment", "/* 0x800D9684\n 0x800E0000 */ f(x);\n", 0),
            ("in a string", 'log("0x800D9684");\n', 0),
            ("outside the console's memory", "uint32_t segment = 0x06000000, big = 0x80800000;\n", 0),
            ("a function table row", "", 0),
        ]
        for what, code, failures in cases:
            with self.subTest(what):
                files = {"src/game/memory/party.h": map_h, "src/game/area/code.cpp": code}
                if what == "a function table row":
                    files["src/game/area/functions.inc"] = "GAME_ENTRY(0x80012345, Walk)\n"
                rc, out = run(self.tree(files))
                self.assertEqual(rc, 1 if failures else 0, out)
                if failures:
                    self.assertIn("src/game/area/code.cpp:1:", out)

    def test_two_names_for_one_address(self):
        root = self.tree({
            "src/game/memory/a.h": "inline constexpr uint32_t party = 0x800D9684;\n",
            "src/game/memory/b.h": "inline constexpr uint32_t party_word = 0x800D9684;\n",
        })
        rc, out = run(root)
        self.assertEqual(rc, 1)
        self.assertIn("0x800D9684 has 2 names", out)


if __name__ == "__main__":
    unittest.main()
