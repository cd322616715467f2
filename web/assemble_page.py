#!/usr/bin/env python3
"""Puts the web page together: the page's own HTML and script (shell.html), emscripten's runtime
script, the show's WebAssembly, gzip-compressed and base64-encoded into the page, which the
page inflates with the browser's own DecompressionStream, the program's icon, a PNG, as the page's
icon (so the browser asks a server for no favicon.ico), and the licenses and source section
(notices.py). One file with nothing to fetch, so it opens from disk as well as from any web
server; the same inputs give the same bytes.

usage: assemble_page.py SHELL RUNTIME_JS WASM ICON_PNG NOTICES OUT
"""
import base64
import gzip
import os
import sys


def main(argv):
    if len(argv) != 7:
        sys.exit(__doc__.strip().splitlines()[-1])
    shell_path, runtime_path, wasm_path, icon_path, notices_path, out_path = argv[1:]
    with open(shell_path, encoding="utf-8") as f:
        shell = f.read()
    with open(runtime_path, encoding="utf-8") as f:
        runtime = f.read()
    with open(wasm_path, "rb") as f:
        wasm = f.read()
    with open(icon_path, "rb") as f:
        icon = base64.b64encode(f.read()).decode("ascii")
    with open(notices_path, encoding="utf-8") as f:
        notices = f.read()
    packed = base64.b64encode(gzip.compress(wasm, compresslevel=9, mtime=0)).decode("ascii")
    for mark in ("{{{ WASM }}}", "{{{ SCRIPT }}}", "{{{ ICON }}}", "{{{ NOTICES }}}"):
        if shell.count(mark) != 1:
            sys.exit(f"assemble_page: {shell_path} must hold {mark} once")
    # The runtime script must not end the page's script element early.
    if "</script" in runtime.lower():
        sys.exit(f"assemble_page: {runtime_path} holds </script")
    page = shell.replace("{{{ NOTICES }}}", notices).replace("{{{ WASM }}}", packed).replace(
        "{{{ ICON }}}", icon).replace(
        "{{{ SCRIPT }}}", "<script>\n" + runtime + "\n</script>")
    temporary = out_path + ".tmp"
    with open(temporary, "w", encoding="utf-8") as f:
        f.write(page)
    os.replace(temporary, out_path)


if __name__ == "__main__":
    main(sys.argv)
