#!/usr/bin/env python3
"""The layer-include checker against small trees: an include up the layer order is reported, one down passes."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_layer_includes.py")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckLayerIncludesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "CMakeLists.txt", "set(KELM_LAYERS\n  core scene scene/ui)\n")
        write(self.root, "core/Object.h", "#pragma once\n#include <string>\n")
        write(self.root, "scene/Node.h", '#pragma once\n#include "core/Object.h"\n')
        write(self.root, "scene/ui/Panel.cpp", '#include "scene/Node.h"\n#include "scene/ui/Panel.h"\n')
        write(self.root, "scene/ui/Panel.h", "#pragma once\n")
        write(self.root, "kelm/main.cpp", '#include "scene/ui/Panel.h"\n#include "core/Object.h"\n')

    def tearDown(self):
        self.tmp.cleanup()

    def run_checker(self):
        result = subprocess.run([sys.executable, CHECKER, "--root", self.root], capture_output=True, text=True)
        return result.returncode, result.stdout

    def test_includes_down_the_layer_order_pass(self):
        code, out = self.run_checker()
        self.assertEqual(code, 0, out)
        self.assertEqual(out, "")

    def test_an_include_up_the_layer_order_is_reported_with_its_line(self):
        cases = [
            ("core/Object.cpp", '#include "core/Object.h"\n#include "scene/Node.h"\n',
             "core/Object.cpp:2 includes scene/Node.h (layer scene after core)"),
            ("scene/Node.cpp", '#include "scene/ui/Panel.h"\n',
             "scene/Node.cpp:1 includes scene/ui/Panel.h (layer scene/ui after scene)"),
            ("scene/ui/Panel.inc", '  #  include "kelm/EngineLayers.h"\n',
             "scene/ui/Panel.inc:1 includes kelm/EngineLayers.h (layer kelm after scene/ui)"),
        ]
        for path, text, report in cases:
            with self.subTest(path=path):
                write(self.root, path, text)
                try:
                    code, out = self.run_checker()
                    self.assertEqual(code, 1, out)
                    self.assertEqual(out, report + "\n")
                finally:
                    os.remove(os.path.join(self.root, path))

    def test_files_that_are_no_sources_are_not_read(self):
        write(self.root, "core/README.md", '#include "scene/Node.h"\n')
        code, out = self.run_checker()
        self.assertEqual(code, 0, out)


if __name__ == "__main__":
    unittest.main()
