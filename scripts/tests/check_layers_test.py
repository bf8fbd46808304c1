#!/usr/bin/env python3
"""The layer check on a small tree (scripts/tests/layers): it refuses each kind of breach with
its file and line, and accepts the tree once the lines marked "refused" are gone (and the
library that must pass its dependency on has it under PUBLIC_DEPS)."""

import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
CHECK = os.path.join(HERE, "..", "check-layers")
FIXTURE = os.path.join(HERE, "layers")

EXPECTED = [
    "base/CMakeLists.txt:2: base links top, but top is listed after base",
    "app/program.h:3: includes fuzz/base/helper.h, but fuzz is listed after app",
    "base/thing.cpp:4: includes top/api.h, but top is listed after base",
    "base/tests/thing_test.cpp:3: includes top/api.h, but top is listed after base",
    "engine/core/core.cpp:3: includes engine/core/device/gpu.h, but engine/core/device is listed after engine/core",
    "engine/misc/stray.cpp: is in no folder of QUILL_SUBSYSTEMS",
    "engine/scene/core/node.cpp:3: includes engine/scene/nodes/camera.h, but engine/scene/nodes is listed after "
    "engine/scene/core",
    "top/api.cpp:3: reaches into base's internal/ (base/internal/secret.h)",
    "top/api.cpp:6: includes testing/capture.h: only tests, fuzz targets and benchmarks may use testing/",
    "top/api.h:3: public header includes base/thing.h, but top does not pass base on (PUBLIC_DEPS)",
    "layer check: 10 problem(s)",
]


def run_check(root):
    done = subprocess.run([sys.executable, CHECK, root], capture_output=True, text=True, timeout=60)
    return done.returncode, done.stdout.splitlines()


def mend(root):
    """Drops every line marked as refused (a file holding nothing else goes) and enables the fixes."""
    for directory, _, files in os.walk(root):
        for name in files:
            path = os.path.join(directory, name)
            with open(path, encoding="utf-8") as f:
                lines = f.read().splitlines(keepends=True)
            kept = [line.replace("#fixed ", "") for line in lines if "refused" not in line]
            if lines and not kept:
                os.remove(path)
            else:
                with open(path, "w", encoding="utf-8") as f:
                    f.writelines(kept)


class LayerCheck(unittest.TestCase):
    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="layer-check-")
        self.root = os.path.join(self.work, "tree")
        shutil.copytree(FIXTURE, self.root)

    def tearDown(self):
        shutil.rmtree(self.work)

    def test_refuses_each_breach_naming_file_and_line(self):
        code, lines = run_check(self.root)
        self.assertEqual(code, 1)
        self.assertEqual(lines, EXPECTED)

    def test_accepts_the_tree_once_the_bad_lines_are_gone(self):
        mend(self.root)
        self.assertEqual(run_check(self.root), (0, []))

    def test_reads_the_order_from_the_list(self):
        # Moving base to the end of the list makes every use of it a breach.
        mend(self.root)
        path = os.path.join(self.root, "CMakeLists.txt")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        with open(path, "w", encoding="utf-8") as f:
            f.write(text.replace("    base\n", "").replace("    top\n", "    top\n    base\n"))
        code, lines = run_check(self.root)
        self.assertEqual(code, 1)
        self.assertEqual(
            lines,
            [
                "engine/core/CMakeLists.txt:1: engine_core links base, but base is listed after engine/core",
                "top/CMakeLists.txt:2: top links base, but base is listed after top",
                "engine/core/core.h:3: includes base/thing.h, but base is listed after engine/core",
                "top/api.h:3: includes base/thing.h, but base is listed after top",
                "layer check: 4 problem(s)",
            ],
        )

if __name__ == "__main__":
    unittest.main()
