#!/usr/bin/env python3
"""The web page's licenses section (web/notices.py) on a small source package of its own:
each compiled file, and each file it includes, under the paragraph that covers it last, the
licenses those paragraphs name with the full text of the common license they point to, where
the source is, and a refusal for a file the copyright file does not cover.

usage: notices_test.py NOTICES_PY
"""
import gzip
import html
import os
import subprocess
import sys
import tempfile
import unittest

NOTICES = sys.argv.pop(1) if len(sys.argv) > 1 else "web/notices.py"

COPYRIGHT = """\
Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: Tiny
Source: https://tiny.example/

Files: *
Copyright: 2001 First Author
License: LGPL-2.1+

Files: src/*.c
Copyright: 2002 Second Author
License: Tiny-permissive or LGPL-2.1+

Files: src/b.*
Copyright: 2003 Third Author
License: Zlib

License: LGPL-2.1+
 On Debian systems, the full text can be found in
 `/usr/share/common-licenses/LGPL-2.1'.

License: Tiny-permissive
 Use it as you like.
 .
 Keep this line.

License: Zlib
 The zlib terms.

License: GPL-3+
 Named by no paragraph the page uses.
"""


class Notices(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        root = self.dir.name
        self.package = os.path.join(root, "tiny")
        for path, text in {
            "debian/copyright": COPYRIGHT,
            "debian/changelog": "tiny (1.2-3) unstable; urgency=medium\n",
            "src/a.c": '#include "a.h"\n#include <stdio.h>\n',
            "src/a.h": '#include "../include/shared.h"\n',
            "include/shared.h": "",
            "src/b.c": "",
        }.items():
            os.makedirs(os.path.dirname(os.path.join(self.package, path)), exist_ok=True)
            with open(os.path.join(self.package, path), "w") as f:
                f.write(text)
        self.out = os.path.join(root, "notices.html")

    def tearDown(self):
        self.dir.cleanup()

    def page(self):
        with open(self.out) as f:
            return f.read()

    def run_notices(self, files, url=""):
        package_files = self.package + "=" + ",".join(os.path.join(self.package, f) for f in files)
        return subprocess.run([sys.executable, NOTICES, self.out, "9.8.7", url, package_files],
                              capture_output=True, text=True)

    def test_each_file_is_under_the_last_paragraph_that_covers_it_with_the_licenses_named(self):
        r = self.run_notices(["src/a.c", "src/b.c"])
        self.assertEqual(r.returncode, 0, r.stderr)
        page = self.page()
        # a.c by src/*.c; what it includes, however deep, by *; b.c by src/b.*, the last.
        self.assertIn("Files: include/shared.h src/a.h\nCopyright: 2001 First Author", page)
        self.assertIn("Files: src/a.c\nCopyright: 2002 Second Author", page)
        self.assertIn("Files: src/b.c\nCopyright: 2003 Third Author\nLicense: Zlib", page)
        self.assertIn("License: Tiny-permissive\nUse it as you like.\n\nKeep this line.", page)
        self.assertIn("The zlib terms.", page)
        self.assertNotIn("Named by no paragraph", page)
        # The license the file leaves to the system, in full, once.
        with open("/usr/share/common-licenses/LGPL-2.1") as f:
            full_text = f.read()
        self.assertEqual(page.count("<h3>LGPL-2.1</h3>"), 1)
        self.assertIn(html.escape(full_text), page)
        self.assertIn("https://snapshot.debian.org/package/tiny/1.2-3/", page)
        self.assertIn("titleshow 9.8.7", page)
        self.assertIn("the titleshow source tree it was built from", page)

    def test_a_source_address_given_is_where_the_page_says_its_source_is(self):
        r = self.run_notices(["src/b.c"], url="https://example.org/titleshow?a=1&b=2")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn('<a href="https://example.org/titleshow?a=1&amp;b=2">', self.page())

    def test_a_file_no_paragraph_covers_is_refused_and_nothing_is_written(self):
        with open(os.path.join(self.package, "debian", "copyright"), "w") as f:
            f.write(COPYRIGHT.replace("Files: *\n", "Files: src/*\n"))
        r = self.run_notices(["src/a.c"])
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("does not cover include/shared.h", r.stderr)
        self.assertFalse(os.path.exists(self.out))

    def test_the_console_fonts_notice_of_their_source_follows_the_libraries(self):
        fonts = os.path.join(self.dir.name, "copyright.fonts.gz")
        with gzip.open(fonts, "wt", encoding="utf-8") as f:
            f.write("All fonts are plain.\n\n== one.bdf two.bdf\n\nCopyright One.\nKeep me.\n\n"
                    "== three.bdf\n\nCopyright Three.\n")
        package_files = self.package + "=" + os.path.join(self.package, "src/b.c")
        r = subprocess.run([sys.executable, NOTICES, self.out, "1", "", package_files,
                            "fonts:" + fonts + "=two.bdf"], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr)
        page = self.page()
        self.assertIn("All fonts are plain.", page)
        self.assertIn("== one.bdf two.bdf\n\nCopyright One.\nKeep me.", page)
        self.assertNotIn("Copyright Three.", page)
        self.assertLess(page.index("Copyright: 2003 Third Author"), page.index("Copyright One."))
        r = subprocess.run([sys.executable, NOTICES, self.out + "2", "1", "",
                            "fonts:" + fonts + "=four.bdf"], capture_output=True, text=True)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("no section for four.bdf", r.stderr)
        self.assertFalse(os.path.exists(self.out + "2"))


if __name__ == "__main__":
    unittest.main()
