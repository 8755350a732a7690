#!/usr/bin/env python3
"""The page-name checker against small trees: what it must report, and what it must let pass."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECKER = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check_doc_names.py")


def write(root, path, text):
    full = os.path.join(root, path)
    os.makedirs(os.path.dirname(full), exist_ok=True)
    with open(full, "w", encoding="utf-8") as f:
        f.write(text)


class CheckDocNamesTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = self.tmp.name
        write(self.root, "CMakeLists.txt", "set(KELM_LAYERS\n  core scene/sub)\n")
        write(self.root, "core/README.md", "# core\n`CObject` in `Object.h`.\n")
        write(self.root, "core/Object.h", "class CObject { void Release(); };\n")
        write(self.root, "core/detail/Pool.cpp", "namespace Kelm { int Take(); }\n")
        write(self.root, "scene/sub/README.md", "# scene/sub\n")
        write(self.root, "scene/sub/Api.cpp", 'def("activate", &QEL::activate); // KelmUI.SetText\n')

    def tearDown(self):
        self.tmp.cleanup()

    def run_checker(self, page):
        write(self.root, "ARCHITECTURE.md", page)
        result = subprocess.run([sys.executable, CHECKER, "--root", self.root], capture_output=True, text=True)
        return result.returncode, result.stdout

    def test_names_that_exist_pass(self):
        cases = [
            "`CObject`", "`CObject::Release`", "`Release()`", "`QEL.activate`", "`KelmUI.SetText`",
            "`core/Object.h`", "`core/Object`", "`core/`", "`scene/sub/*.cpp`", "`Pool.cpp`",
            "`core/detail/<file>.cpp`",
            "`-j6 -- -l 20`", "`name=\"value\"`", "`KelmPainter_*`",
            "```\n`NotAName`\n```",
        ]
        for span in cases:
            with self.subTest(span=span):
                code, out = self.run_checker("# Map\n" + span + "\n")
                self.assertEqual(code, 0, out)

    def test_missing_names_are_listed_with_their_line(self):
        cases = [
            ("`CGone`", "ARCHITECTURE.md:2: `CGone`: no CGone in the sources"),
            ("`CObject::Gone`", "`CObject::Gone`: no Gone in the sources"),
            ("`CObject::Take`", "`CObject::Take`: its parts are in no one source file"),
            ("`core/Gone.h`", "ARCHITECTURE.md:2: no file or folder `core/Gone.h`"),
            ("`scene/gone/`", "no file or folder `scene/gone/`"),
            ("`core/detail/*.h`", "no file or folder `core/detail/*.h`"),
        ]
        for span, report in cases:
            with self.subTest(span=span):
                code, out = self.run_checker("# Map\n" + span + "\n")
                self.assertEqual(code, 1, out)
                self.assertIn(report, out)

    def test_a_bare_file_name_is_looked_up_below_its_own_page(self):
        write(self.root, "scene/sub/README.md", "# scene/sub\n`Object.h` and `Api.cpp`\n")
        code, out = self.run_checker("# Map\n")
        self.assertEqual(code, 1, out)
        self.assertIn("scene/sub/README.md:2: no file or folder `Object.h`", out)
        self.assertNotIn("`Api.cpp`", out)

    def test_a_library_without_its_readme_is_reported(self):
        os.remove(os.path.join(self.root, "scene/sub/README.md"))
        code, out = self.run_checker("# Map\n")
        self.assertEqual(code, 1, out)
        self.assertIn("scene/sub/README.md: missing", out)

    def test_build_folders_and_pages_do_not_count_as_sources(self):
        write(self.root, "build-fuzz/gen/Generated.h", "class CGenerated;\n")
        write(self.root, "docs/guide.md", "CDocumented\n")
        code, out = self.run_checker("# Map\n`CGenerated` `CDocumented`\n")
        self.assertEqual(code, 1, out)
        self.assertIn("no CGenerated in the sources", out)
        self.assertIn("no CDocumented in the sources", out)


if __name__ == "__main__":
    unittest.main()
