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


def folder_of(path, root):
    rel = os.path.relpath(path, root)
    if rel.startswith(".."):
        return None  # generated, or outside the tree
    return os.path.dirname(rel)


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
            if os.path.dirname(include) not in ok:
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
        directory = os.path.join(root, folder)
        for entry in sorted(os.listdir(directory)):
            if entry.endswith(".h"):
                check_file(os.path.join(directory, entry), name)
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
    return []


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
