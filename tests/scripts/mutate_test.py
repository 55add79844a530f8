#!/usr/bin/env python3
"""scripts/mutate.py: the faults it plants on single lines, its table of test programs, and
whole runs on temporary git repositories."""
import importlib.util
import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import unittest
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
SCRIPT = REPO / "scripts" / "mutate.py"

loader_of = importlib.util.spec_from_file_location("mutate", SCRIPT)
mutate = importlib.util.module_from_spec(loader_of)
loader_of.loader.exec_module(mutate)


def faults(line):
    code = mutate.code_lines(line)[0]
    return [m.what for m in mutate.line_mutants("src/x.cpp", 1, line, code)]


class LineFaults(unittest.TestCase):
    def test_a_condition_gives_every_kind_of_fault(self):
        self.assertEqual(faults("    if (k < count && ok) return err_full;"), [
            "'<' to '<='",
            "'count' to 'count + 1'",
            "'count' to 'count - 1'",
            "dropped 'k < count &&'",
            "dropped '&& ok'",
            "'return err_full;' to 'return 0;'",
        ])

    def test_constants_move_by_one_in_their_own_notation(self):
        self.assertEqual(faults("    constexpr uint32_t size = 0x1F, count = 8u;"),
                         ["'0x1F' to '0x20'", "'0x1F' to '0x1E'", "'8u' to '9u'", "'8u' to '7u'"])
        self.assertEqual(faults("    float x = 1.5f * 2e-5f;"), [], "floats are not integer constants")

    def test_comments_strings_templates_and_preprocessor_lines_are_left_alone(self):
        for line in ('    log("a < b && c", \'<\');  // x < y', "    /* return false; */",
                     "    std::vector<std::pair<int, int>> v;", "#if A < 2", "    a << b >> c;"):
            self.assertEqual(faults(line), [], line)

    def test_the_changed_line_is_the_only_change(self):
        line = "    while (i < n) i++;"
        code = mutate.code_lines(line)[0]
        news = [m.new_text for m in mutate.line_mutants("src/x.cpp", 1, line, code)]
        self.assertEqual(news, ["    while (i <= n) i++;", "    while (i < n + 1) i++;", "    while (i < n - 1) i++;"])

    def test_the_sample_takes_each_kind_in_turn_and_repeats_with_its_seed(self):
        import random
        ms = []
        for n in range(1, 20):
            line = f"    if (a{n} == b && c) return false;"
            ms += mutate.line_mutants("src/x.cpp", n, line, mutate.code_lines(line)[0])
        first = mutate.sample(ms, 4, random.Random("7:src/x.cpp"))
        again = mutate.sample(ms, 4, random.Random("7:src/x.cpp"))
        self.assertEqual([m.what for m in first], [m.what for m in again])
        self.assertEqual(sorted({m.kind for m in first}), ["bound", "comparison", "condition", "return"])
        self.assertEqual(len({m.line for m in first}), 4, "each fault on a line of its own")


class AreaTable(unittest.TestCase):
    def test_every_program_the_table_names_is_a_test_program(self):
        defined = {p for names in mutate.programs_defined(REPO).values() for p in names}
        for folder, programs in mutate.AREA_TESTS.items():
            self.assertTrue((REPO / folder).exists(), folder)
            for p in programs:
                self.assertIn(p, defined, folder)

    def test_folders_without_an_entry_take_the_programs_of_their_mirror(self):
        defined = mutate.programs_defined(REPO)
        self.assertEqual(mutate.area_programs("src/game/objects/contacts.cpp", defined), ["test_game_objects"])
        self.assertEqual(mutate.area_programs("lib/rhi/src/vk/device.cpp", defined),
                         defined["tests/rhi"])
        self.assertEqual(mutate.area_programs("lib/runtime/mipsrecomp/include/mipsrecomp/decoder.h", defined),
                         defined["tests/runtime/mipsrecomp"])
        self.assertEqual(mutate.area_programs("src/game/libs/pfs/files.cpp", defined),
                         ["test_game_pfs", "test_game_pfs_fuzz"])
        # A folder no test program mirrors.
        self.assertEqual(mutate.area_programs("src/game/os/os.h", defined), [])

    def test_memory_map_headers_take_the_programs_of_the_area_they_describe(self):
        defined = mutate.programs_defined(REPO)
        for header, area in (("src/game/memory/combat.h", "combat"), ("src/game/memory/records/hud.h", "hud")):
            self.assertEqual(mutate.area_programs(header, defined), defined["tests/game/" + area], header)
        # The map's own headers, named after no area, have no programs of their own.
        self.assertEqual(mutate.area_programs("src/game/memory/prelude.h", defined), [])


def git(repo, *args):
    subprocess.run(["git", *args], cwd=repo, check=True, capture_output=True)


class Runs(unittest.TestCase):
    """The script on repositories of its own: a main branch and a branch with one change."""

    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="mutate-test-")
        self.repo = Path(self.dir.name)
        self.env = dict(os.environ, GIT_AUTHOR_NAME="t", GIT_AUTHOR_EMAIL="t@t", GIT_COMMITTER_NAME="t",
                        GIT_COMMITTER_EMAIL="t@t", GIT_CONFIG_GLOBAL="/dev/null", GIT_CONFIG_NOSYSTEM="1")
        os.environ.update({k: self.env[k] for k in self.env if k.startswith("GIT_")})
        self.child = None

    def tearDown(self):
        if self.child is not None and self.child.poll() is None:
            self.child.kill()
            self.child.wait()
        self.dir.cleanup()

    def write(self, path, text):
        target = self.repo / path
        target.parent.mkdir(parents=True, exist_ok=True)
        target.write_text(textwrap.dedent(text))

    def start_repo(self, files):
        git(self.repo, "init", "-q", "-b", "main")
        for path, text in files.items():
            self.write(path, text)
        git(self.repo, "add", "-A")
        git(self.repo, "commit", "-q", "-m", "start")
        git(self.repo, "checkout", "-q", "-b", "work")

    def commit(self, files):
        for path, text in files.items():
            self.write(path, text)
        git(self.repo, "commit", "-q", "-am", "change")

    def run_script(self, *args):
        return subprocess.run([sys.executable, str(SCRIPT), *args], cwd=self.repo, capture_output=True, text=True,
                              env=self.env, timeout=120)

    def test_a_change_with_no_code_to_change_is_nothing_to_mutate(self):
        self.start_repo({"README.md": "a\n", "src/a.cpp": "int f(int a) { return a < 3; }\n"})
        for what, files in (("outside src/ and lib/", {"README.md": "b\n"}),
                            ("a comment only", {"src/a.cpp": "// below 3\nint f(int a) { return a < 3; }\n"})):
            self.commit(files)
            r = self.run_script("--base", "main")
            self.assertEqual(r.returncode, 0, what + r.stderr)
            self.assertIn("nothing to mutate", r.stdout, what)
            self.assertFalse((self.repo / "build").exists(), what)

    def test_a_dirty_tree_is_refused_and_left_as_it_is(self):
        self.start_repo({"src/a.cpp": "int f(int a) { return a < 3; }\n"})
        self.commit({"src/a.cpp": "int f(int a) { return a <= 3; }\n"})
        self.write("src/a.cpp", "int f(int a) { return a > 3; }\n")
        r = self.run_script("--base", "main")
        self.assertEqual(r.returncode, 2)
        self.assertIn("the working tree has changes", r.stderr)
        self.assertEqual((self.repo / "src/a.cpp").read_text(), "int f(int a) { return a > 3; }\n")

    def util_project(self, test_main, limit_before):
        """A CMake project laid out as the real one: src/game/util/limit.cpp is tested by the
        program that tests/game/util defines, whose main is `test_main`."""
        self.start_repo({
            "CMakeLists.txt": """\
                cmake_minimum_required(VERSION 3.20)
                project(t CXX)
                enable_testing()
                function(morva_test name)
                  add_executable(${name} ${CMAKE_SOURCE_DIR}/tests/game/util/main.cpp
                                         ${CMAKE_SOURCE_DIR}/src/game/util/limit.cpp)
                  add_test(NAME ${name}:Suite COMMAND ${name})
                endfunction()
                add_subdirectory(tests/game/util)
                """,
            "tests/game/util/CMakeLists.txt": "morva_test(test_game_util)\n",
            "tests/game/util/main.cpp": test_main,
            "src/game/util/limit.cpp": limit_before,
        })

    def test_a_fault_that_does_not_build_is_counted_apart(self):
        # Both faults of the size's line break the build at the assertion below it (a line
        # that is never changed); the three of the comparison's line are each noticed.
        self.util_project("""\
            bool below(int a, int b);
            int main() { return below(1, 2) && !below(2, 2) ? 0 : 1; }
            """, "bool below(int a, int b) { return a <= b; }\n")
        self.commit({"src/game/util/limit.cpp": """\
            constexpr int size = 4;
            static_assert(size == 4, "the size is fixed");
            bool below(int a, int b) { return a < b; }
            """})
        r = self.run_script("--base", "main", "--jobs", "2", "--per-file", "10")
        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
        self.assertIn("limit.cpp:1: '4' to '5' ... build failed", r.stdout)
        self.assertIn("limit.cpp:1: '4' to '3' ... build failed", r.stdout)
        self.assertEqual(r.stdout.count("... killed"), 3, r.stdout)
        self.assertIn("killed 3/3; 2 more did not build\n", r.stdout)
        self.assertEqual((self.repo / "src/game/util/limit.cpp").read_text().splitlines()[0], "constexpr int size = 4;")

    def test_an_interrupted_run_puts_the_file_back(self):
        # Every fault of the change makes the test hang, so the run is still on its first
        # fault when the signal comes.
        changed = "bool below(int a, int b) { return a < b; }\n"
        self.util_project("""\
            #include <unistd.h>
            bool below(int a, int b);
            int main() {
                if (!below(1, 2) || below(2, 2)) sleep(60);
                return 0;
            }
            """, "bool below(int a, int b) { return a <= b; }\n")
        self.commit({"src/game/util/limit.cpp": changed})
        for sig in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal=sig.name):
                out = self.repo.parent / f"{self.repo.name}-{sig.name}.out"
                with open(out, "w") as sink:
                    self.child = subprocess.Popen([sys.executable, str(SCRIPT), "--base", "main", "--jobs", "2"],
                                                  cwd=self.repo, stdout=sink, stderr=subprocess.STDOUT, env=self.env)
                deadline = time.monotonic() + 180
                while "[1/" not in out.read_text() and self.child.poll() is None and time.monotonic() < deadline:
                    time.sleep(0.1)
                text = out.read_text()
                self.assertIn("[1/", text)
                time.sleep(1)  # well into the fault's build or its hanging test
                self.assertNotEqual((self.repo / "src/game/util/limit.cpp").read_text(), changed, "a fault is in")
                self.child.send_signal(sig)
                rc = self.child.wait(timeout=60)
                text = out.read_text()
                out.unlink()
                self.assertEqual(rc, 130, text)
                self.assertIn(f"interrupted ({sig.name}); every file is as it was", text)
                self.assertEqual((self.repo / "src/game/util/limit.cpp").read_text(), changed)
                status = subprocess.run(["git", "status", "--porcelain", "--untracked-files=no"], cwd=self.repo,
                                        capture_output=True, text=True).stdout
                self.assertEqual(status, "")
                git_dir = self.repo / ".git"
                self.assertFalse((git_dir / "mutate-original" / "path").exists())
                test_program = (self.repo / "build" / "tests" / "game" / "util" / "test_game_util").resolve()
                self.assertEqual(running(test_program), [], "the hanging test is ended before the run ends")

    def test_a_file_left_changed_by_a_killed_run_is_put_back_first(self):
        self.start_repo({"README.md": "a\n", "src/a.cpp": "int f(int a) { return a < 3; }\n"})
        keep = self.repo / ".git" / "mutate-original"
        keep.mkdir()
        (keep / "original").write_text("int f(int a) { return a < 3; }\n")
        (keep / "path").write_text("src/a.cpp")
        self.write("src/a.cpp", "int f(int a) { return a <= 3; }\n")
        r = self.run_script("--base", "main")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("put back src/a.cpp, left changed by a run that was killed", r.stdout)
        self.assertIn("nothing to mutate", r.stdout)
        self.assertEqual((self.repo / "src/a.cpp").read_text(), "int f(int a) { return a < 3; }\n")
        self.assertFalse((keep / "path").exists())


def running(program):
    """Process ids whose executable is `program`."""
    found = []
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                if Path(os.readlink(f"/proc/{entry}/exe")) == program:
                    found.append(int(entry))
            except OSError:
                pass
    return found


if __name__ == "__main__":
    unittest.main()
