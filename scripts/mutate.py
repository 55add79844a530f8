#!/usr/bin/env python3
"""Plants one fault at a time in the lines of src/ and lib/ that changed since a base
revision, rebuilds, runs the tests of the area the fault is in, and reports the faults no
test noticed.

The faults: a comparison moved by one (< and <=, > and >=) or turned round (== and !=), an
integer constant or the bound of a comparison moved by one, one side of && or || dropped,
and a returned error turned into success (return false to return true, return of an error
code to return 0). At most --per-file of them are taken from each changed file, a sample
that --seed makes repeatable. Only C and C++ files are changed (not .inc tables, not
shaders).

For each fault the test programs of the file's area are rebuilt (cmake --build, -j3 by
default) and their CTest entries run; the file is then put back as it was. At the end the
script prints killed/total and, for every fault that no test noticed, file:line and what
was changed. A fault whose build fails is counted apart, not as killed.

The working tree must be clean. The file under change is put back on every way out:
normal end, error, Ctrl-C, SIGTERM, SIGHUP. A copy is also kept in the git folder while a
fault is planted, so that a run killed outright is undone by the next run.

A survivor is either a missing test (write it) or a change that cannot alter behaviour
(say why in one line).
"""
import argparse
import json
import os
import random
import re
import signal
import subprocess
import sys
import time
from pathlib import Path
from shutil import which

# Test programs of the folders (or files) whose tests are not simply the programs defined in
# their mirror under tests/ (src/game/x -> tests/game/x, lib/x/src -> tests/x): the console
# libraries, the renderer's folders tested by one program of tests/renderer, and code whose
# tests live elsewhere too (the frames the workload thread draws are drawn by the render-to-RAM
# and framebuffer-renderer programs). The longest matching entry wins.
AREA_TESTS = {
    "lib/runtime/consoleos": ["test_consoleos", "test_devices"],
    "src/game/libs": ["test_game_libs"],
    "src/game/libs/audio": ["test_audio_library"],
    "src/game/libs/pfs": ["test_game_pfs", "test_game_pfs_fuzz"],
    "src/game/libs/sched": ["test_game_sched"],
    "src/game/libs/si": ["test_game_controller"],
    "src/game/widgets": ["test_game_widgets", "test_game_dialogue", "test_game_sort"],
    "src/features/saves": ["test_features_saves", "test_features_saves_kill", "test_features_saves_switches",
                           "test_game_pfs"],
    "src/renderer/common": ["test_renderer"],
    "src/renderer/config": ["test_renderer_sanitize"],
    "src/renderer/vi": ["test_renderer"],
    "src/renderer/shaders": ["test_renderer_sanitize", "test_renderer_shaders"],
    "src/renderer/gbi": ["test_renderer_gbi", "test_renderer_render_to_ram"],
    "src/renderer/application": ["test_renderer_application", "test_renderer_application_sanitize",
                                 "test_renderer_render_to_ram", "test_renderer_framebuffers_gpu"],
    "src/renderer/framebuffers": ["test_renderer_workload", "test_renderer_framebuffers", "test_renderer_framebuffers_gpu",
                                  "test_renderer_application_sanitize", "test_renderer_render_to_ram"],
    "src/renderer/framebuffers/frame_textures.cpp": ["test_renderer_texture_cache", "test_renderer_texture_gpu",
                                                     "test_renderer_render_to_ram"],
    # The objects' shared helpers are used by the models' node pass and emitter too.
    "src/game/objects/local.h": ["test_game_objects", "test_game_models"],
    # The zip reader is tested through the packs and mods that read archives with it.
    "lib/platform": ["test_platform", "test_renderer_texture_packs", "test_runtime_mods"],
    "lib/runtime/recomp": ["test_runtime_recomp", "test_runtime_pi", "test_runtime_mods", "test_runtime_mod_code",
                           "test_runtime_start"],
    # The world clock's record is read by the character code that keeps it, the world's weather
    # and sky, the fights' chances and the save that stores its weather and counter.
    "src/game/memory/records/clock.h": ["test_game_characters", "test_game_world", "test_game_world_sanitize",
                                        "test_game_combat_sanitize", "test_game_save_sanitize"],
    # The presets and their records are tested with the inspector that edits them.
    "src/renderer/records": ["test_renderer_inspector_sanitize", "test_renderer_inspector", "test_renderer_gbi"],
    "src/shell": ["test_shell_diagnostics", "test_shell_input", "test_shell_input_pad_file_only",
                  "test_shell_program", "test_shell_renderer_context", "test_shell_renderer_glue",
                  "test_shell_settings", "test_shell_startup"],
    "src/renderer/gpu": ["test_renderer_application", "test_renderer_texture_gpu", "test_renderer_render_to_ram"],
    "src/renderer/queues": ["test_renderer_application", "test_renderer_application_sanitize", "test_renderer_gbi",
                            "test_renderer_render_to_ram"],
    # The item records have no area of their own: the characters code builds and reads them.
    "src/game/memory/records/items.h": ["test_game_characters", "test_game_character_checks"],
    # Map sections, their objects and the roaming groups are the world's; the sound code and the
    # scenes read objects too, the player's interaction their markers, the draw-distance fix the props.
    "src/game/memory/records/map_objects.h": ["test_game_world", "test_game_world_sanitize",
                                              "test_game_events_sanitize", "test_game_interaction",
                                              "test_features_fixes"],
    # The sound manager's records are the events area's.
    "src/game/memory/records/sounds.h": ["test_game_events_sanitize"],
    # Model instances are made and animated by the model code, placed, lit and drawn by the 3D
    # object code and the world; the asset handlers relocate and set up the model's items.
    "src/game/memory/records/models.h": ["test_game_models", "test_game_objects", "test_game_world",
                                         "test_game_assets_sanitize"],
    # The collision records are the 3D object code's; the world's section parts, cells and
    # surface kinds are the same records, the lights cast their line of sight through them, and
    # the asset handlers relocate a loaded section's grid.
    "src/game/memory/records/collision.h": ["test_game_objects", "test_game_world", "test_game_lights",
                                            "test_game_assets_sanitize"],
    # The particle records are the 3D object code's; the world's field effects and weather use
    # the emitters' free fields.
    "src/game/memory/records/particles.h": ["test_game_objects", "test_game_world"],
    # The camera record is moved by the 3D object code, set up by the world as its camera rig,
    # and read by the combat camera.
    "src/game/memory/records/camera.h": ["test_game_objects", "test_game_world", "test_game_combat_screens"],
    # The light records are read by the lights code alone.
    "src/game/memory/records/lights.h": ["test_game_lights"],
    # The dialogue engine's records are read by the engine and by the scenes that run it.
    "src/game/memory/records/dialog.h": ["test_game_dialogue", "test_game_events_sanitize", "test_features_front_end"],
    # The widget records are read by the game's widgets and by the features that draw with the
    # game's fonts and lists.
    "src/game/memory/records/widgets.h": ["test_game_widgets", "test_features_front_end", "test_features_menus_hud",
                                          "test_features_overlay"],
    # The scenes', cinematics', journal's and trapped objects' records are the events area's.
    "src/game/memory/records/events.h": ["test_game_events_sanitize"],
    # The audio engine's voice slots and sounds are driven by the audio code, read by the music
    # feature and by the world's sound effects; the intro starts its music through them.
    "src/game/memory/records/audio.h": ["test_game_audio", "test_features_sound", "test_game_events_sanitize",
                                        "test_game_world"],
    # The console libraries' records: the formatter's field, the scheduler and its tasks (the
    # audio and graphics tasks and the boot's frame loop submit them), the Pak file system, the
    # audio synthesis library (driven by the audio manager and sequencer), the video mode and
    # the thread record the fault screen reads; the models' lights, look-ats and viewports.
    "src/game/memory/records/libs.h": ["test_audio_library", "test_game_libs", "test_game_sched", "test_game_boot", "test_game_audio",
                                       "test_game_audio_runtime", "test_game_pfs", "test_game_pfs_fuzz",
                                       "test_game_video", "test_game_debugdraw", "test_game_models"],
    # The texture records are read by the gfx code's uploads and texture animation, and by the
    # marker quads and models that draw textured meshes.
    "src/game/memory/records/gfx.h": ["test_game_gfx", "test_game_maps", "test_game_models"],
    # The engine services: the asset archive's directory and items, the load and free queues, the
    # timed effects the screens keep, the flag table the world reads and the loader's requests.
    "src/game/memory/records/engine.h": ["test_game_queues", "test_game_flags", "test_game_loader", "test_game_world",
                                         "test_game_combat_screens", "test_game_assets_sanitize"],
    # The common text table's words are read by the characters' outcomes, the party menu and the
    # world's containers and discoveries.
    "src/game/memory/records/text.h": ["test_game_characters", "test_game_character_checks", "test_game_party_menu",
                                       "test_game_world"],
    # The fight's records: the combat code runs the fight, the world fills the fight request and
    # steps the fight's states.
    "src/game/memory/records/combat.h": ["test_game_combat_sanitize", "test_game_combat_ai_turn", "test_game_world",
                                         "test_game_world_sanitize"],
    # What a fight shows: the combat screens' effects, ring, numbers and menus, and the frame
    # benchmark's world that plants them.
    "src/game/memory/records/combat_screens.h": ["test_game_combat_screens", "test_game_combat_screens_sanitize",
                                                 "test_game_combat_screens_pictures"],
    # The databases' headers, rows and visuals are read by the combat set-up's lookups, the
    # characters' item code, the scenes' figures and the party menu's skill items.
    "src/game/memory/records/databases.h": ["test_game_combat_sanitize", "test_game_characters",
                                            "test_game_events_sanitize", "test_game_party_menu",
                                            "test_features_menus_hud"],
    # The controller thread fills the input events; the widgets, the walking mode, the scenes and
    # the fight's field screens read them.
    "src/game/memory/records/controller.h": ["test_game_controller", "test_game_widgets", "test_game_world",
                                             "test_game_events_sanitize", "test_game_combat_screens"],
    # The crash thread fills the fault information record; the fault screen reads its form flag.
    "src/game/memory/records/crash.h": ["test_game_crash", "test_game_debugdraw"],
}

SOURCE_SUFFIXES = {".c", ".cc", ".cpp", ".cxx", ".h", ".hh", ".hpp", ".inl"}
PROGRAM_RE = re.compile(r"\bmorva_(?:gpu_)?test\(\s*(\w+)")


class Interrupted(Exception):
    pass


INTERRUPTING = (signal.SIGINT, signal.SIGTERM, signal.SIGHUP)


class DeferredSignals:
    """Holds the interrupting signals off for a block; the first that came meanwhile is acted on
    (its handler called) when the block ends without an exception of its own."""

    def __enter__(self):
        self.pending = None
        self.previous = {s: signal.signal(s, self.note) for s in INTERRUPTING}
        return self

    def note(self, signum, _frame):
        if self.pending is None:
            self.pending = signum

    def __exit__(self, kind, _value, _trace):
        for s, h in self.previous.items():
            signal.signal(s, h)
        handler = self.previous.get(self.pending)
        if kind is None and callable(handler):
            handler(self.pending, None)
        return False


def fail(text, code=2):
    print(f"mutate: {text}", file=sys.stderr, flush=True)
    sys.exit(code)


def git(repo, *args, check=True):
    r = subprocess.run(["git", *args], cwd=repo, capture_output=True, text=True)
    if check and r.returncode != 0:
        fail(f"git {' '.join(args)}: {r.stderr.strip()}")
    return r


# ---------------------------------------------------------------- where code is

def code_lines(text):
    """The file's lines with comments and the insides of string and character literals
    blanked, and preprocessor lines blanked whole: faults are only planted in code."""
    out = list(text)
    n = len(text)
    i = 0

    def blank(a, b):
        for k in range(a, b):
            if out[k] != "\n":
                out[k] = " "

    while i < n:
        if text.startswith("//", i):
            j = text.find("\n", i)
            j = n if j < 0 else j
            blank(i, j)
            i = j
        elif text.startswith("/*", i):
            j = text.find("*/", i + 2)
            j = n if j < 0 else j + 2
            blank(i, j)
            i = j
        elif text[i] == "R" and text.startswith('R"', i) and not (i > 0 and (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^()\\ \n]{0,16})\(', text[i:])
            if not m:
                i += 1
                continue
            end = ")" + m.group(1) + '"'
            j = text.find(end, i + m.end())
            j = n if j < 0 else j + len(end)
            blank(i + 2, j - 1)
            i = j
        elif text[i] == '"' or (text[i] == "'" and not _digit_separator(text, i)):
            quote = text[i]
            j = i + 1
            while j < n and text[j] != quote and text[j] != "\n":
                j += 2 if text[j] == "\\" else 1
            blank(i + 1, min(j, n))
            i = j + 1
        else:
            i += 1
    lines, raw = "".join(out).split("\n"), text.split("\n")
    # Preprocessor lines, with their continuations.
    continued = False
    for k, line in enumerate(lines):
        if continued or line.lstrip().startswith("#"):
            continued = raw[k].rstrip().endswith("\\")
            lines[k] = " " * len(line)
        else:
            continued = False
    return lines


def _digit_separator(text, i):
    j = i
    while j > 0 and (text[j - 1].isalnum() or text[j - 1] in "'"):
        j -= 1
    return j < i and text[j].isdigit() and i + 1 < len(text) and text[i + 1].isalnum()


# ---------------------------------------------------------------- the faults

class Mutant:
    def __init__(self, path, line, kind, new_text, what):
        self.path, self.line, self.kind, self.new_text, self.what = path, line, kind, new_text, what
        self.code = ""  # the line as it was, for the report

    def where(self):
        return f"{self.path}:{self.line}"


COMPARISON = re.compile(r"(?<=\s)(<=|>=|==|!=|<|>)(?=\s)")
LITERAL = re.compile(r"(?<![\w.'])(0[xX][0-9A-Fa-f]+|[0-9]+)([uUlL]*)(?![\w.'])")
LOGICAL = re.compile(r"&&|\|\|")
RETURN = re.compile(r"\breturn\s+(false|-\s*1|[A-Za-z_][\w:]*)\s*;")
ERROR_NAME = re.compile(r"(?i)(err|fail|invalid|inconsistent|full|bad|refus|denied|missing|exist|timeout)")
RESULT_NAME = re.compile(r"^(r|rc|ret|result|status|code|error)$")
TURNED = {"<": "<=", "<=": "<", ">": ">=", ">=": ">", "==": "!=", "!=": "=="}
OPEN, CLOSE = "([{", ")]}"


def operand_end(code, start):
    """Where the operand that starts at `start` ends: before &&, ||, ?, :, ;, a comma or a
    closing bracket at its own depth, or at the end of the line."""
    depth = 0
    i = start
    while i < len(code):
        c = code[i]
        if c in OPEN:
            depth += 1
        elif c in CLOSE:
            if depth == 0:
                break
            depth -= 1
        elif depth == 0 and (code.startswith("&&", i) or code.startswith("||", i) or c in "?:;,"):
            if c == ":" and code.startswith("::", i):
                i += 2
                continue
            break
        i += 1
    while i > start and code[i - 1] == " ":
        i -= 1
    return i


def operand_start(code, end):
    """Where the operand that ends at `end` starts (scanning left, as operand_end)."""
    depth = 0
    i = end
    while i > 0:
        c = code[i - 1]
        if c in CLOSE:
            depth += 1
        elif c in OPEN:
            if depth == 0:
                break
            depth -= 1
        elif depth == 0:
            if code[max(0, i - 2):i] in ("&&", "||") or c in "?;,{":
                break
            if c == ":" and code[i - 2:i] != "::" and code[i:i + 1] != ":":
                break
            if c == "=" and code[i - 2:i - 1] not in ("=", "!", "<", ">") and code[i:i + 1] != "=":
                break
        i -= 1
    while i < end and code[i] == " ":
        i += 1
    m = re.match(r"(return|if|while)\b\s*", code[i:end])
    if m:
        i += m.end()
    return i


def simple_bound(text):
    """A bound that a trailing + 1 or - 1 moves by one: it names a value (a constant alone is
    moved as a constant) and has no operator that binds more loosely than +."""
    depth = 0
    for k, c in enumerate(text):
        if c in OPEN:
            depth += 1
        elif c in CLOSE:
            depth -= 1
        elif depth == 0 and (c in "&|^=?<>" or text.startswith("<<", k)):
            return False
    if re.fullmatch(r"\s*[\w:]+::[A-Z]\w*\s*", text):
        return False  # a scoped constant: most often of an enum class
    names = set(re.findall(r"[A-Za-z_]\w*", re.sub(r"\b\d[\w.]*", "", text))) - {"nullptr", "true", "false", "this"}
    return bool(names)


def line_mutants(path, number, source, code):
    """Every fault that can be planted on one line: (kind, new line, what changed)."""
    out = []
    stripped = code.strip()
    if not stripped or re.match(r"(case\b|default\s*:|static_assert\b|template\b)", stripped):
        return out

    def add(kind, a, b, replacement, what):
        out.append(Mutant(path, number, kind, source[:a] + replacement + source[b:], what))

    for m in COMPARISON.finditer(code):
        op = m.group(1)
        add("comparison", m.start(), m.end(), TURNED[op], f"'{op}' to '{TURNED[op]}'")
        # The bound on its right moved by one, unless it is a constant (moved below).
        start = m.end()
        while start < len(code) and code[start] == " ":
            start += 1
        end = operand_end(code, start)
        bound = source[start:end]
        if simple_bound(code[start:end]):
            for step in ("+ 1", "- 1"):
                add("bound", end, end, f" {step}", f"'{bound}' to '{bound} {step}'")

    for m in LITERAL.finditer(code):
        digits, suffix = m.group(1), m.group(2)
        if len(digits) > 1 and digits[0] == "0" and digits[1] not in "xX":
            continue  # octal
        if code[m.end():m.end() + 1] == ">" or code[max(0, m.start() - 1):m.start()] == "<":
            continue  # a template argument
        if "virtual" in code and re.match(r"\s*;", code[m.end():]) and digits == "0":
            continue  # a pure virtual function
        value = int(digits, 0)
        for v in (value + 1, value - 1):
            if v < 0:
                continue
            if digits[:2] in ("0x", "0X"):
                lower = any(ch in "abcdef" for ch in digits[2:])
                new = digits[:2] + format(v, "x" if lower else "X")
            else:
                new = str(v)
            add("bound", m.start(), m.end(), new + suffix, f"'{digits}{suffix}' to '{new}{suffix}'")

    for m in LOGICAL.finditer(code):
        left_end = m.start()
        while left_end > 0 and code[left_end - 1] == " ":
            left_end -= 1
        left_start = operand_start(code, left_end)
        right_start = m.end()
        while right_start < len(code) and code[right_start] == " ":
            right_start += 1
        right_end = operand_end(code, right_start)
        left, right = source[left_start:left_end], source[right_start:right_end]
        if not left.strip() or not right.strip():
            continue
        op = m.group(0)
        add("condition", left_start, right_start, "", f"dropped '{left} {op}'")
        add("condition", left_end, right_end, "", f"dropped '{op} {right}'")

    guarded = re.search(r"\bif\s*\(", code) is not None
    for m in RETURN.finditer(code):
        value = m.group(1)
        if value == "false":
            new = "true"
        elif value.replace(" ", "") == "-1":
            new = "0"
        else:
            name = value.split("::")[-1]
            if not (ERROR_NAME.search(name) or (guarded and RESULT_NAME.match(name))):
                continue
            if value in ("true", "nullptr", "this"):
                continue
            new = "0"
        add("return", m.start(1), m.end(1), new, f"'return {value};' to 'return {new};'")
    return out


def sample(mutants, count, rng):
    """Up to `count` faults, the kinds taken in turn and each from a line not yet used where
    one is left."""
    by_kind = {}
    for m in mutants:
        by_kind.setdefault(m.kind, []).append(m)
    for group in by_kind.values():
        rng.shuffle(group)
    kinds = sorted(by_kind)
    rng.shuffle(kinds)
    chosen, lines = [], set()
    while len(chosen) < count and any(by_kind.values()):
        for kind in kinds:
            group = by_kind[kind]
            if not group or len(chosen) >= count:
                continue
            pick = next((m for m in group if m.line not in lines), group[0])
            group.remove(pick)
            chosen.append(pick)
            lines.add(pick.line)
    return sorted(chosen, key=lambda m: m.line)


# ---------------------------------------------------------------- what changed

def choose_base(repo, given):
    if given:
        if git(repo, "rev-parse", "--verify", "--quiet", given + "^{commit}", check=False).returncode != 0:
            fail(f"no such revision: {given}")
        base = given
    elif git(repo, "rev-parse", "--verify", "--quiet", "origin/main^{commit}", check=False).returncode == 0:
        base = "origin/main"
    elif git(repo, "rev-parse", "--verify", "--quiet", "main^{commit}", check=False).returncode == 0:
        base = "main"
    else:
        fail("no base: give --base (there is neither origin/main nor main)")
    point = git(repo, "merge-base", base, "HEAD", check=False)
    return base, (point.stdout.strip() if point.returncode == 0 else base)


def changed_lines(repo, point):
    """{path: sorted line numbers} of the lines of src/ and lib/ that HEAD has and `point`
    has not."""
    diff = git(repo, "diff", "-U0", "--no-color", "--no-ext-diff", "--diff-filter=AMR", point, "HEAD", "--",
               "src", "lib").stdout
    lines, path = {}, None
    for row in diff.splitlines():
        if row.startswith("+++ "):
            path = row[6:] if row.startswith("+++ b/") else None
        elif row.startswith("@@") and path is not None:
            m = re.match(r"@@ -\S+ \+(\d+)(?:,(\d+))? @@", row)
            first, count = int(m.group(1)), int(m.group(2) if m.group(2) is not None else 1)
            lines.setdefault(path, set()).update(range(first, first + count))
    return {p: sorted(v) for p, v in lines.items() if v and Path(p).suffix in SOURCE_SUFFIXES}


# ---------------------------------------------------------------- which tests

def programs_defined(repo):
    """{tests folder (relative): [program names]} from the CMakeLists.txt files under tests/."""
    found = {}
    for lists in sorted((repo / "tests").rglob("CMakeLists.txt")):
        names = PROGRAM_RE.findall(lists.read_text(errors="replace"))
        if names:
            found[lists.parent.relative_to(repo).as_posix()] = names
    return found


def area_programs(path, defined):
    """The test programs of a source file's area: the table's entry, else those defined in
    the file's mirror folder under tests/ (walking up to the area's own folder)."""
    best = max((k for k in AREA_TESTS if path == k or path.startswith(k + "/")), key=len, default=None)
    if best is not None:
        return AREA_TESTS[best]
    # The memory map's headers (memory/<area>.h, memory/records/<area>.h) describe the console
    # memory of the area of the same name: that area's tests are the ones that read it.
    memory = re.match(r"src/game/memory/(?:records/)?(\w+)\.h$", path)
    if memory and defined.get("tests/game/" + memory.group(1)):
        return defined["tests/game/" + memory.group(1)]
    parts = Path(path).parent.parts
    top = parts[0]
    rest = [p for p in parts[1:] if top != "lib" or p not in ("src", "include")]
    least = min(len(rest), 1 if top == "lib" else 2)
    for depth in range(len(rest), max(least, 1) - 1, -1):
        names = defined.get("tests/" + "/".join(rest[:depth]))
        if names:
            return names
    return []


# ---------------------------------------------------------------- running

class Runner:
    """Builds and runs tests in child process groups that an interruption ends."""

    def __init__(self, repo, build, jobs, log_dir):
        self.repo, self.build, self.jobs, self.log_dir = repo, build, jobs, log_dir
        self.child = None
        self.env = dict(os.environ)
        self.env.setdefault("CCACHE_BASEDIR", str(repo))
        self.env.setdefault("CCACHE_NOHASHDIR", "1")

    def run(self, argv, log, cwd=None, timeout=None):
        with open(self.log_dir / log, "w") as out:
            # An interruption while the child starts would leave it unknown to stop().
            with DeferredSignals():
                self.child = subprocess.Popen(argv, cwd=cwd or self.repo, stdout=out, stderr=subprocess.STDOUT,
                                              env=self.env, start_new_session=True)
            try:
                return self.child.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                self.stop()
                return 124
            except BaseException:
                # Interrupted while waiting: the group is ended here, while the child is still
                # known; once the handle is dropped below, nothing could stop it.
                guard(self.stop)
                raise
            finally:
                self.child = None

    def stop(self):
        """Ends the running child's process group (the child and everything it started) and
        waits until none of them is left."""
        child = self.child
        if child is None:
            return
        for sig in (signal.SIGTERM, signal.SIGKILL):
            try:
                os.killpg(child.pid, sig)
            except ProcessLookupError:
                return
            deadline = time.monotonic() + 10
            while time.monotonic() < deadline:
                child.poll()  # reaps the leader
                if not group_alive(child.pid):
                    return
                time.sleep(0.05)

    def configure(self):
        if (self.build / "CMakeCache.txt").exists():
            return True
        return self.run(["cmake", "-S", str(self.repo), "-B", str(self.build), "-G", "Ninja",
                         "-DCMAKE_BUILD_TYPE=RelWithDebInfo"], "configure.log") == 0

    def build_programs(self, programs, log="build.log"):
        return self.run(["cmake", "--build", str(self.build), "-j", str(self.jobs), "--target", *programs], log) == 0

    def entries(self, programs):
        """{program: the names of the CTest entries whose command runs it}."""
        r = subprocess.run(["ctest", "--show-only=json-v1"], cwd=self.build, capture_output=True, text=True)
        found = {p: [] for p in programs}
        if r.returncode == 0:
            for t in json.loads(r.stdout).get("tests", []):
                name = Path(t["command"][0]).name if t.get("command") else None
                if name in found:
                    found[name].append(t["name"])
        return found

    def test(self, entries, timeout, log="test.log"):
        pattern = "^(" + "|".join(re.sub(r"([][^$.*+?|()\\])", r"\\\1", e) for e in entries) + ")$"
        argv = ["ctest", "-R", pattern, "-j", str(self.jobs), "--timeout", str(timeout), "--stop-on-failure"]
        if not os.environ.get("DISPLAY") and which("xvfb-run"):
            argv = ["xvfb-run", "-a", "-s", "-screen 0 1920x1080x24", *argv]
        return self.run(argv, log, cwd=self.build, timeout=timeout * max(4, len(entries)) + 60) == 0


def group_alive(group):
    """Whether a process of the group is still running (ended ones awaiting their parent's
    wait do not count)."""
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[2]) == group and fields[0] not in "ZX":
            return True
    return False


class Planted:
    """One file changed for one fault, with its original kept in memory and in the git
    folder until it is put back."""

    def __init__(self, repo, keep):
        self.repo, self.keep = repo, keep
        self.path, self.original = None, None

    def plant(self, path, new_lines_text):
        target = self.repo / path
        self.original = target.read_bytes()
        self.path = path
        self.keep.mkdir(parents=True, exist_ok=True)
        (self.keep / "original").write_bytes(self.original)
        (self.keep / "path").write_text(path)
        target.write_bytes(new_lines_text.encode("utf-8", "surrogateescape"))

    def restore(self):
        if self.path is None:
            return
        (self.repo / self.path).write_bytes(self.original)
        self.path = self.original = None
        for name in ("original", "path"):
            (self.keep / name).unlink(missing_ok=True)

    @staticmethod
    def recover(repo, keep):
        """Puts back a file that a run killed outright left changed."""
        if not (keep / "path").exists():
            return
        path = (keep / "path").read_text()
        (repo / path).write_bytes((keep / "original").read_bytes())
        (keep / "original").unlink()
        (keep / "path").unlink()
        print(f"mutate: put back {path}, left changed by a run that was killed", flush=True)


def main(argv=None):
    parser = argparse.ArgumentParser(
        prog="mutate.py", description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter,
        epilog="Exit status: 0 when the run ended (survivors or not, and when there is nothing to mutate), "
               "1 when the tests fail or do not build before any fault is planted, 2 for a bad call or a "
               "dirty tree, 130 when interrupted.")
    parser.add_argument("--base", help="the revision to compare HEAD with (default: origin/main when it exists, "
                                       "else main); changes are taken from its branch point with HEAD")
    parser.add_argument("--per-file", type=int, default=3, metavar="N", help="faults per changed file (default 3)")
    parser.add_argument("--seed", type=int, default=1, help="seed of the sample (default 1)")
    parser.add_argument("--build-dir", default="build", help="the build folder (default build; configured when missing)")
    parser.add_argument("--jobs", type=int, default=3, help="build and test jobs (default 3)")
    parser.add_argument("--timeout", type=int, default=0,
                        help="seconds a CTest entry may take (default: ten times the slowest entry "
                             "of the run before any change, at least 60)")
    parser.add_argument("paths", nargs="*", metavar="PATH",
                        help="only changed files at or under these paths (relative to the top of the tree)")
    parser.add_argument("--list", action="store_true",
                        help="print the faults and the test programs of their areas, build and run nothing")
    args = parser.parse_args(argv)
    if args.per_file < 1 or args.jobs < 1:
        fail("--per-file and --jobs must be at least 1")

    top = subprocess.run(["git", "rev-parse", "--show-toplevel"], capture_output=True, text=True)
    if top.returncode != 0:
        fail("not inside a git working tree")
    repo = Path(top.stdout.strip())
    keep = Path(git(repo, "rev-parse", "--absolute-git-dir").stdout.strip()) / "mutate-original"
    Planted.recover(repo, keep)
    dirty = git(repo, "status", "--porcelain", "--untracked-files=no").stdout
    if dirty.strip():
        fail("the working tree has changes; commit or stash them first:\n" + dirty.rstrip())

    base, point = choose_base(repo, args.base)
    changes = changed_lines(repo, point)
    if args.paths:
        wanted = [p.rstrip("/") for p in args.paths]
        changes = {f: v for f, v in changes.items() if any(f == w or f.startswith(w + "/") for w in wanted)}
    defined = programs_defined(repo)
    all_programs = {p for names in defined.values() for p in names}
    plan = []  # (path, [mutants], [programs])
    for path, numbers in sorted(changes.items()):
        text = (repo / path).read_text(errors="surrogateescape")
        source, code = text.split("\n"), code_lines(text)
        found = []
        for number in numbers:
            if number <= len(source):
                for m in line_mutants(path, number, source[number - 1], code[number - 1]):
                    m.code = source[number - 1].strip()
                    lines = list(source)
                    lines[number - 1] = m.new_text
                    m.new_text = "\n".join(lines)
                    found.append(m)
        if not found:
            continue
        chosen = sample(found, args.per_file, random.Random(f"{args.seed}:{path}"))
        programs = [p for p in area_programs(path, defined) if p in all_programs]
        plan.append((path, chosen, programs))

    if not plan:
        print(f"nothing to mutate: no changed C or C++ code in src/ or lib/ since {base} ({point[:12]})")
        return 0
    untested = [(path, ms) for path, ms, programs in plan if not programs]
    plan = [(path, ms, programs) for path, ms, programs in plan if programs]
    total = sum(len(ms) for _, ms, _ in plan)
    print(f"mutate: {total} faults in {len(plan)} files changed since {base} ({point[:12]}), seed {args.seed}",
          flush=True)
    for path, ms in untested:
        print(f"mutate: {path}: no test program for its area; its {len(ms)} faults are not run", flush=True)
    if args.list:
        for path, ms, programs in plan:
            print(f"{path}: {' '.join(programs)}")
            for m in ms:
                print(f"  {m.where()}: {m.what}")
        return 0

    build = (repo / args.build_dir).resolve()
    log_dir = build / "mutate"
    runner = Runner(repo, build, args.jobs, log_dir)
    planted = Planted(repo, keep)

    def interrupt(signum, _frame):
        raise Interrupted(signal.Signals(signum).name)

    for sig in INTERRUPTING:
        signal.signal(sig, interrupt)

    results = []  # (mutant, "killed" | "survived" | "build failed")
    try:
        build.mkdir(parents=True, exist_ok=True)
        log_dir.mkdir(exist_ok=True)
        if not runner.configure():
            fail(f"cannot configure {build}: see {log_dir / 'configure.log'}", 1)
        every = sorted({p for _, _, programs in plan for p in programs})
        print(f"mutate: building and running {len(every)} test programs before any change", flush=True)
        if not runner.build_programs(every, "baseline-build.log"):
            fail(f"the test programs do not build before any change: see {log_dir / 'baseline-build.log'}", 1)
        entries = runner.entries(every)
        started = time.monotonic()
        all_entries = [e for p in every for e in entries[p]]
        for p in every:
            if not entries[p]:
                print(f"mutate: {p} has no CTest entries", flush=True)
        if not all_entries:
            fail("no CTest entries for the test programs of the changed areas", 1)
        timeout = args.timeout or 3600
        if not runner.test(all_entries, timeout, "baseline-test.log"):
            fail(f"the tests fail before any change: see {log_dir / 'baseline-test.log'}", 1)
        if not args.timeout:
            timeout = max(60, 10 * slowest_entry(log_dir / "baseline-test.log", time.monotonic() - started))

        count = 0
        for path, ms, programs in plan:
            area_entries = [e for p in programs for e in entries[p]]
            if not area_entries:
                continue
            for m in ms:
                count += 1
                print(f"[{count}/{total}] {m.where()}: {m.what} ... ", end="", flush=True)
                t0 = time.monotonic()
                try:
                    planted.plant(path, m.new_text)
                    if not runner.build_programs(programs):
                        outcome = "build failed"
                    elif runner.test(area_entries, timeout):
                        outcome = "survived"
                    else:
                        outcome = "killed"
                finally:
                    with DeferredSignals():
                        planted.restore()
                results.append((m, outcome))
                print(f"{outcome} ({time.monotonic() - t0:.0f} s)", flush=True)
        # The build folder holds the last fault's objects: build the code as it is again.
        if not runner.build_programs(every, "rebuild.log"):
            print(f"mutate: rebuilding the unchanged code failed: see {log_dir / 'rebuild.log'}", flush=True)
    except Interrupted as why:
        guard(runner.stop)
        guard(planted.restore)
        print(f"\nmutate: interrupted ({why}); every file is as it was", flush=True)
        report(results)
        return 130
    finally:
        guard(runner.stop)
        guard(planted.restore)
    report(results)
    return 0


def guard(step):
    """Runs a clean-up step of a run that is ending, any further interruption ignored."""
    previous = {s: signal.signal(s, signal.SIG_IGN) for s in INTERRUPTING}
    try:
        step()
    finally:
        for s, h in previous.items():
            signal.signal(s, h)


def slowest_entry(log, whole):
    times = [float(t) for t in re.findall(r"Passed\s+([0-9.]+) sec", log.read_text(errors="replace"))]
    return max(times) if times else whole


def report(results):
    built = [(m, o) for m, o in results if o != "build failed"]
    killed = sum(1 for _, o in built if o == "killed")
    unbuilt = len(results) - len(built)
    print(f"killed {killed}/{len(built)}" + (f"; {unbuilt} more did not build" if unbuilt else ""), flush=True)
    for m, o in results:
        if o == "survived":
            code = m.code if len(m.code) <= 100 else m.code[:97] + "..."
            print(f"{m.where()}: {m.what} in: {code}", flush=True)


if __name__ == "__main__":
    sys.exit(main())
