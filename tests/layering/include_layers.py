#!/usr/bin/env python3
"""Every include of the tree's own headers comes from a folder the including file's target links.

Usage: include_layers.py MANIFEST SOURCE_DIR

MANIFEST (written by tests/CMakeLists.txt) has a line for each library and program the build
defines: its name, its kind, its source files and the targets it links, tab-separated, lists
separated by ';'. A target's folders are those of its sources (for an embedded-asset library,
of the files it embeds). A source file may include headers from its own target's folders and
from those of every target its target links, directly: a folder reached only through another
library's links does not count. A header belongs to the library of its folder and may include
what that library may.

The program's main (app/main.cpp) is the program's, not app/'s library: it may include window/,
which the program links and app/ does not.

A library's headers that only its own folder uses are private, in the folder's private/
subfolder (platform/private/device.h). A private header belongs to the library of the folder
above it; it may be included from that folder, its private/ subfolder and that folder's tests
(tests/platform/), and from nowhere else. A header left in the folder itself is public: some file
outside the folder and its tests includes it, or a public header of the folder does. A header
outside private/ that nothing outside its folder needs is reported, so that it moves there.
"""

import os
import re
import sys
import tempfile

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)


def read_manifest(path):
    targets = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            name, kind, sources, links = line.split("\t")
            targets[name] = {
                "kind": kind,
                "sources": [s for s in sources.split(";") if s],
                "links": [l for l in links.split(";") if l],
            }
    return targets


PRIVATE = "private"
SOURCE_SUFFIXES = (".cpp", ".c", ".h", ".mm")


def folder_of(path, root):
    rel = os.path.relpath(path, root)
    if rel.startswith(".."):
        return None  # generated, or outside the tree
    return os.path.dirname(rel)


def owner(folder):
    """The library folder a folder's files belong to: a private/ subfolder's is the one above."""
    parent, last = os.path.split(folder)
    return parent if last == PRIVATE and parent else folder


def may_see_private(folder, of):
    """Whether a file in `folder` may include the private headers of the library folder `of`."""
    tests = os.path.join("tests", of)
    return owner(folder) == of or folder == tests or folder.startswith(tests + os.sep)


def tree_files(root):
    """Every C and C++ file of the tree, as paths from its top (build folders left out: those
    named build*, and any that holds a CMakeCache.txt, as the Debian package's obj-* does)."""
    found = []
    for top in sorted(os.listdir(root)):
        path = os.path.join(root, top)
        if top.startswith((".", "build")) or not os.path.isdir(path):
            continue
        if os.path.exists(os.path.join(path, "CMakeCache.txt")):
            continue
        for directory, subdirs, files in os.walk(os.path.join(root, top)):
            subdirs[:] = sorted(d for d in subdirs if d != "node_modules" and not d.startswith("."))
            for file in sorted(files):
                if file.endswith(SOURCE_SUFFIXES):
                    found.append(os.path.relpath(os.path.join(directory, file), root))
    return found


def tree_includes(path, root):
    """The includes of `path` that name a header of the tree, as paths from its top."""
    with open(path, encoding="utf-8", errors="replace") as f:
        text = f.read()
    found = []
    for include in INCLUDE.findall(text):
        top = include.split("/", 1)[0]
        if "/" in include and os.path.isdir(os.path.join(root, top)):
            found.append(include)
    return found


def check(targets, root):
    """Returns one line for each include that crosses into a folder its target does not link."""
    folders = {}
    for name, t in targets.items():
        folders[name] = {f for f in (folder_of(s, root) for s in t["sources"]) if f is not None}

    def allowed(name):
        ok = set(folders[name])
        for link in targets[name]["links"]:
            ok |= folders.get(link, set())
        return ok

    def linked_folders(name):
        return sorted({f for link in targets[name]["links"] for f in folders.get(link, set())})

    problems = []

    def check_file(path, name):
        ok = allowed(name)
        rel = os.path.relpath(path, root)
        for include in tree_includes(path, root):
            if owner(os.path.dirname(include)) not in ok:
                links = ", ".join(f + "/" for f in linked_folders(name)) or "nothing of the tree"
                problems.append(f"{rel} includes {include}, but {name} links only {links}")

    headers = {}  # folder -> the one library there
    for name, t in sorted(targets.items()):
        for source in t["sources"]:
            if source.endswith((".cpp", ".c")) and folder_of(source, root) is not None:
                check_file(source, name)
        if t["kind"] == "STATIC_LIBRARY":
            for folder in folders[name]:
                headers.setdefault(folder, name)
    for folder, name in sorted(headers.items()):
        for sub in (folder, os.path.join(folder, PRIVATE)):
            directory = os.path.join(root, sub)
            if not os.path.isdir(directory):
                continue
            for entry in sorted(os.listdir(directory)):
                if entry.endswith(".h"):
                    check_file(os.path.join(directory, entry), name)
    return problems + check_private(sorted(headers), root)


def check_private(libraries, root):
    """Returns one line for each private header included from outside its folder and its tests,
    and for each public header of a library folder that nothing outside the folder needs."""
    problems = []
    included_by = {}  # header -> the files that include it
    for rel in tree_files(root):
        folder = os.path.dirname(rel)
        for include in tree_includes(os.path.join(root, rel), root):
            included_by.setdefault(include, set()).add(rel)
            home = os.path.dirname(include)
            if owner(home) != home and not may_see_private(folder, owner(home)):
                problems.append(f"{rel} includes {include}, which is private to {owner(home)}/")
    for folder in libraries:
        directory = os.path.join(root, folder)
        if not os.path.isdir(directory):
            continue
        public = {os.path.join(folder, e) for e in os.listdir(directory) if e.endswith(".h")}
        # Needed: included from outside the folder and its tests, or by a needed header here.
        needed = {h for h in public
                  if any(not may_see_private(os.path.dirname(u), folder)
                         for u in included_by.get(h, ()))}
        grew = True
        while grew:
            grew = False
            for h in sorted(public - needed):
                if included_by.get(h, set()) & needed:
                    needed.add(h)
                    grew = True
        for h in sorted(public - needed):
            problems.append(f"{h} is used only inside {folder}/: it belongs in "
                            f"{folder}/{PRIVATE}/")
    return problems


def self_test():
    """The check itself: a tree with one include against the links, and one within them."""
    with tempfile.TemporaryDirectory() as root:
        for folder, files in {
            "low": {"low.h": "", "low.cpp": '#include "low/low.h"\n'},
            "mid": {"mid.h": '#include "low/low.h"\n', "mid.cpp": '#include "mid/mid.h"\n'},
            "top": {"top.cpp": '#include "mid/mid.h"\n#include "low/low.h"\n'},
        }.items():
            os.makedirs(os.path.join(root, folder))
            for file, text in files.items():
                with open(os.path.join(root, folder, file), "w", encoding="utf-8") as f:
                    f.write(text)
        source = lambda path: os.path.join(root, path)  # noqa: E731
        targets = {
            "ts_low": {"kind": "STATIC_LIBRARY", "sources": [source("low/low.cpp")], "links": []},
            "ts_mid": {"kind": "STATIC_LIBRARY", "sources": [source("mid/mid.cpp")],
                       "links": ["ts_low"]},
            # top/ links mid/ alone: low/ comes to it only through mid/'s links.
            "ts_top": {"kind": "STATIC_LIBRARY", "sources": [source("top/top.cpp")],
                       "links": ["ts_mid", "Outside::Library"]},
        }
        got = check(targets, root)
        want = ["top/top.cpp includes low/low.h, but ts_top links only mid/"]
        if got != want:
            return [f"the check itself: found {got}, not {want}"]
        targets["ts_top"]["links"].append("ts_low")
        if check(targets, root):
            return ["the check itself: an include of a linked folder was refused"]
        # A header of low/ that only low/ uses, then moved to low/private/ and included by its
        # own folder, its tests, and top/.
        write(root, "low/helper.h", "")
        write(root, "low/low.cpp", '#include "low/low.h"\n#include "low/helper.h"\n')
        got = check(targets, root)
        want = ["low/helper.h is used only inside low/: it belongs in low/private/"]
        if got != want:
            return [f"the check itself: found {got}, not {want}"]
        os.remove(os.path.join(root, "low/helper.h"))
        write(root, "low/private/helper.h", "")
        write(root, "low/low.cpp", '#include "low/low.h"\n#include "low/private/helper.h"\n')
        write(root, "tests/low/low_test.cpp", '#include "low/private/helper.h"\n')
        if check(targets, root):
            return ["the check itself: a private header used by its folder and tests was refused"]
        write(root, "top/top.cpp", '#include "mid/mid.h"\n#include "low/private/helper.h"\n')
        got = check(targets, root)
        want = ["top/top.cpp includes low/private/helper.h, which is private to low/"]
        if got != want:
            return [f"the check itself: found {got}, not {want}"]
    return []


def write(root, path, text):
    os.makedirs(os.path.dirname(os.path.join(root, path)), exist_ok=True)
    with open(os.path.join(root, path), "w", encoding="utf-8") as f:
        f.write(text)


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    targets = read_manifest(sys.argv[1])
    problems = self_test() + check(targets, sys.argv[2])
    for problem in problems:
        print(problem)
    if problems:
        return 1
    print(f"includes within the links of {len(targets)} targets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
