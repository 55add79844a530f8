#!/usr/bin/env python3
"""The floor check on small trees of its own: a tree whose includes keep to their floors passes;
an include that climbs (by folder or by a relative path), one that reaches a lower floor its
floor does not stand on, another floor's private header and a folder on no floor are each
listed with their file and line, and fail the check."""
import pathlib
import subprocess
import sys
import tempfile
import unittest

SCRIPT = pathlib.Path(sys.argv.pop(1)).resolve() if len(sys.argv) > 1 and sys.argv[1].endswith(".py") else None

FLOORS = ("morva_floor(t low LIBS morva_platform)\n"
          "morva_floor(t side)\n"
          "morva_floor(t mid STANDS_ON low)\n"
          "morva_floor(t high STANDS_ON mid side LIBS other)\n")
CLEAN = {
    "CMakeLists.txt": FLOORS,
    "low/a.h": '#pragma once\n#include <cstdint>\n#include "rhi/rhi.h"\n',
    "low/local.h": "#pragma once\n",
    "low/a.cpp": '#include "low/local.h"\n#include "local.h"\n',
    "side/s.h": "#pragma once\n",
    "mid/b.cpp": '#include "low/a.h"\n#include "b.h"\n#include <nlohmann/json.hpp>\n',
    "mid/sub/c.h": '#pragma once\n#include "../../low/a.h"\n',
    # high stands on low through mid.
    "high/d.cpp": '#include "mid/sub/c.h"\n#include "low/a.h"\n#include "side/s.h"\n',
}


def run(root):
    p = subprocess.run([sys.executable, str(SCRIPT), str(root)], capture_output=True, text=True)
    return p.returncode, p.stdout


class Check(unittest.TestCase):
    def tree(self, changes):
        d = tempfile.TemporaryDirectory()
        self.addCleanup(d.cleanup)
        root = pathlib.Path(d.name)
        for name, text in {**CLEAN, **changes}.items():
            (root / name).parent.mkdir(parents=True, exist_ok=True)
            (root / name).write_text(text)
        return root

    def test_clean(self):
        code, out = run(self.tree({}))
        self.assertEqual(code, 0, out)
        self.assertIn("no include climbs (4 floors)", out)

    def test_faults(self):
        cases = [
            ("climbs by folder", {"low/a.h": '#pragma once\n#include <cstdint>\n#include "high/d.h"\n'},
             'low/a.h:3: includes "high/d.h": high (floor 4) is above low (floor 1)'),
            ("climbs by a relative path", {"mid/sub/c.h": '#pragma once\n#include "../../high/d.h"\n'},
             'mid/sub/c.h:2: includes "../../high/d.h": high (floor 4) is above mid (floor 3)'),
            ("a lower floor not stood on", {"mid/b.cpp": '#include "side/s.h"\n'},
             'mid/b.cpp:1: includes "side/s.h": mid does not stand on side'),
            ("another floor's private header", {"mid/b.cpp": '#include "low/local.h"\n'},
             'mid/b.cpp:1: includes "low/local.h": a private header of low'),
            ("a folder on no floor", {"extra/e.h": "#pragma once\n", "high/d.cpp": '#include "extra/e.h"\n'},
             "extra/: folder on no floor"),
            ("an include of a folder on no floor", {"extra/e.h": "#pragma once\n", "high/d.cpp": '#include "extra/e.h"\n'},
             'high/d.cpp:1: includes "extra/e.h": folder extra is on no floor'),
        ]
        for what, changes, want in cases:
            with self.subTest(what):
                code, out = run(self.tree(changes))
                self.assertEqual(code, 1, out)
                self.assertIn(want, out)

    def test_no_floor_lines(self):
        code, out = run(self.tree({"CMakeLists.txt": "add_library(x STATIC a.cpp)\n"}))
        self.assertEqual(code, 1, out)
        self.assertIn("no morva_floor() lines", out)


if __name__ == "__main__":
    unittest.main()
