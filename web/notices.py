#!/usr/bin/env python3
"""Writes the page's licenses and where its source is: an HTML section that the page carries.

For each library compiled into the page, the notices of Debian's copyright file (DEP-5) of its
source package, the one Debian installs as /usr/share/doc/PACKAGE/copyright: the paragraphs that
cover the files the page compiles and the files they include, the licenses they name, and the full text of each license that
the file leaves to /usr/share/common-licenses, which a visitor's computer may not have. Then where
the source of each is, so that a visitor can build the page again with changed libraries.

usage: notices.py OUT VERSION SOURCE_URL [PACKAGE_DIR=FILE,FILE,...]... [fonts:FONTS=BDF,...]
  VERSION     titleshow's version
  SOURCE_URL  where this page's own source can be had ("" when the page has no address of it)
  PACKAGE_DIR an unpacked Debian source package; FILEs the paths the page compiles from it
  FONTS       console-setup's copyright file of its fonts (copyright.fonts, gzip-compressed or
              not), whose notices of the BDF sources named follow those of the libraries
"""
import fnmatch
import gzip
import html
import os
import re
import subprocess
import sys

COMMON_LICENSES = "/usr/share/common-licenses"


def paragraphs(text):
    """The DEP-5 file as a list of paragraphs, each a dict of field to value (continuation lines
    joined with newlines, their leading space taken off and a lone '.' as an empty line)."""
    result = []
    for block in re.split(r"\n\s*\n", text.strip()):
        fields = {}
        name = None
        for line in block.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and name:
                rest = line[1:]
                fields[name] += "\n" + ("" if rest.strip() == "." else rest)
            elif ":" in line:
                name, value = line.split(":", 1)
                name = name.strip().lower()
                fields[name] = value.strip()
        if fields:
            result.append(fields)
    return result


def covering(files_paragraphs, path):
    """The paragraph whose Files patterns match `path`: the last one, as DEP-5 says."""
    found = None
    for p in files_paragraphs:
        for pattern in p["files"].split():
            # In DEP-5, * and ? match any character, '/' included: fnmatch does the same.
            if fnmatch.fnmatchcase(path, pattern):
                found = p
    return found


def license_names(expression):
    """The license short names in a License field's first line: 'LGPL-2.1+ or GPL-2+'."""
    first = expression.split("\n", 1)[0]
    return [n for n in re.split(r"\s*(?:,|\bor\b|\band\b)\s*", first) if n]


def with_includes(package_dir, paths):
    """`paths` and every file of the package they include with #include "...", however deep."""
    found = []
    pending = list(paths)
    while pending:
        path = os.path.normpath(pending.pop())
        if path in found:
            continue
        found.append(path)
        with open(path, encoding="latin-1") as f:
            for name in re.findall(r'^\s*#\s*include\s+"([^"]+)"', f.read(), re.MULTILINE):
                candidate = os.path.join(os.path.dirname(path), name)
                if os.path.isfile(candidate) and os.path.realpath(candidate).startswith(
                        os.path.realpath(package_dir) + os.sep):
                    pending.append(candidate)
    return found


def package_version(package_dir):
    with open(os.path.join(package_dir, "debian", "changelog"), encoding="utf-8") as f:
        m = re.match(r"(\S+) \(([^)]+)\)", f.readline())
    if not m:
        sys.exit(f"notices: cannot read the version in {package_dir}/debian/changelog")
    return m.group(1), m.group(2)


def installed_package(folder):
    """The installed Debian package that holds `folder`: its copyright file, source and version."""
    def query(*args):
        return subprocess.run(["dpkg-query", *args], capture_output=True, text=True,
                              check=True).stdout.strip()
    try:
        name = query("-S", folder).split(":", 1)[0]
        source, version = query("-W", "-f=${source:Package} ${source:Version}", name).split()
    except (OSError, subprocess.CalledProcessError, ValueError):
        sys.exit(f"notices: no installed Debian package holds {folder}")
    return os.path.join("/usr/share/doc", name, "copyright"), source, version


def section_of(package_dir, compiled, common):
    """The HTML of one library's notices; adds the common licenses it needs to `common`. The
    folder is an unpacked source package, or the folder of an installed one (the compiler's
    own libraries)."""
    copyright_path = os.path.join(package_dir, "debian", "copyright")
    if os.path.isfile(copyright_path):
        source, version = package_version(package_dir)
    else:
        copyright_path, source, version = installed_package(package_dir)
    with open(copyright_path, encoding="utf-8") as f:
        all_paragraphs = paragraphs(f.read())
    header = all_paragraphs[0]
    files_paragraphs = [p for p in all_paragraphs if "files" in p]
    licenses = {p["license"].split("\n", 1)[0]: p["license"] for p in all_paragraphs
                if "license" in p and "files" not in p}
    name = header.get("upstream-name", source)
    relative = sorted(os.path.relpath(path, package_dir)
                      for path in with_includes(package_dir, compiled))
    used = []  # the covering paragraphs in the order of the files, each with its files
    for path in relative:
        p = covering(files_paragraphs, path)
        if p is None:
            sys.exit(f"notices: {source}'s debian/copyright does not cover {path}")
        for entry in used:
            if entry[0] is p:
                entry[1].append(path)
                break
        else:
            used.append((p, [path]))
    out = [f'<h3>{html.escape(name)}</h3>',
           f'<p>From the Debian source package {html.escape(source)} {html.escape(version)}: '
           f'<a href="https://snapshot.debian.org/package/{html.escape(source)}/'
           f'{html.escape(version)}/">snapshot.debian.org/package/{html.escape(source)}/'
           f'{html.escape(version)}</a>'
           + (f' (upstream: {html.escape(header["source"].split()[0])})'
              if "source" in header else "")
           + '.</p>', "<pre>"]
    named = []
    for p, paths in used:
        out.append(html.escape(f"Files: {' '.join(paths)}\nCopyright: {p.get('copyright', '')}\n"
                               f"License: {p['license']}\n"))
        for n in license_names(p["license"]):
            if n not in named:
                named.append(n)
    for n in named:
        text = licenses.get(n)
        if text is None:
            continue
        out.append(html.escape(f"License: {text}\n"))
        for m in re.finditer(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9.+-]+[A-Za-z0-9+])", text):
            common.setdefault(m.group(1), []).append(name)
    out.append("</pre>")
    return "\n".join(out)


def font_section(path, bdf_names):
    """The HTML of the console fonts' notices: the file's opening words and, for each BDF source
    named, the notice of the section whose '== ' heading lists it."""
    opener = gzip.open if path.endswith(".gz") else open
    with opener(path, "rt", encoding="utf-8") as f:
        text = f.read()
    parts = re.split(r"^== ", text, flags=re.MULTILINE)
    out = ["<h3>The console fonts</h3>",
           "<p>The text screen's font is made of two of the VGA console fonts of Debian's "
           "console-setup (FullGreek-VGA16 and Lat15-VGA16), compiled in. Their copyright "
           "file says:</p>", "<pre>" + html.escape(parts[0].strip()) + "\n"]
    for name in bdf_names:
        found = [p for p in parts[1:] if name in re.split(r"[\s,]+", p.split("\n\n", 1)[0])]
        if not found:
            sys.exit(f"notices: {path} has no section for {name}")
        out.append(html.escape("\n== " + found[0].strip()) + "\n")
    out.append("</pre>")
    return "\n".join(out)


def main(argv):
    if len(argv) < 4:
        sys.exit(__doc__.strip().split("\n\n")[-1])
    out_path, version, source_url = argv[1:4]
    common = {}
    sections = []
    for package_files in argv[4:]:
        package_dir, _, files = package_files.partition("=")
        names = [f for f in files.split(",") if f]
        if package_dir.startswith("fonts:"):
            sections.append(font_section(package_dir[len("fonts:"):], names))
        else:
            sections.append(section_of(package_dir, names, common))
    where = (f'<a href="{html.escape(source_url)}">{html.escape(source_url)}</a>' if source_url
             else "the titleshow source tree it was built from")
    page = [
        '<section id="licenses" aria-label="Licenses and source">',
        '<p><a href="#">Back to the show</a></p>',
        "<h2>Licenses and source</h2>",
        f"<p>titleshow {html.escape(version)}: its code is under the MIT license and its own assets "
        "(the picture, the animation, the palette, the instrument bank, the song and the icon) "
        'under <a href="https://creativecommons.org/licenses/by/4.0/">CC BY 4.0</a>, '
        "by the titleshow authors; the LICENSE file of its source has both in full.</p>",
        f"<p>The source of this page is {where}: <code>make web</code> builds it again, from "
        "titleshow's source and the Debian source packages below, which it unpacks into "
        "<code>build-web/sources</code>. To build the page with a changed library, change its "
        "sources there and run <code>make web</code> again.</p>",
        "<p>The page holds code of these libraries, compiled in with emscripten, and "
        "emscripten's own runtime and system libraries, under their own licenses, whose "
        "notices follow as Debian's copyright files give them.</p>",
    ]
    page += sections
    for name in sorted(common):
        path = os.path.join(COMMON_LICENSES, name)
        if not os.path.isfile(path):
            sys.exit(f"notices: {path} is missing (Debian package base-files)")
        with open(path, encoding="utf-8") as f:
            text = f.read()
        page.append(f"<h3>{html.escape(name)}</h3>")
        page.append(f"<p>The full text that {html.escape(', '.join(common[name]))} "
                    f"refer{'s' if len(common[name]) == 1 else ''} to.</p>")
        page.append(f"<pre>{html.escape(text)}</pre>")
    page.append('<p><a href="#">Back to the show</a></p>')
    page.append("</section>")
    temporary = out_path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write("\n".join(page) + "\n")
    os.replace(temporary, out_path)


if __name__ == "__main__":
    main(sys.argv)
