#!/usr/bin/env python3
"""Every test of the build has a time limit of its own, of at most an hour: without one, ctest
waits for a hung test for 10,000,000 s and a build machine's build never ends.

Usage: time_limits.py CTEST BUILD_DIR
"""
import json
import subprocess
import sys

LONGEST = 3600  # seconds


def limits(listing):
    """(name, seconds or None) for each test in ctest's JSON listing."""
    for test in listing.get("tests", []):
        seconds = None
        for prop in test.get("properties", []):
            if prop.get("name") == "TIMEOUT":
                seconds = float(prop["value"])
        yield test["name"], seconds


def main():
    ctest, build = sys.argv[1], sys.argv[2]
    listing = json.loads(
        subprocess.run([ctest, "--show-only=json-v1", "--test-dir", build],
                       check=True, capture_output=True, text=True).stdout)
    tests = list(limits(listing))
    if len(tests) < 2:
        print(f"ctest lists {len(tests)} tests: the listing was not read", file=sys.stderr)
        return 1
    bad = [(name, s) for name, s in tests if s is None or s <= 0 or s > LONGEST]
    for name, seconds in bad:
        print(f"{name}: " + ("no time limit" if seconds is None else f"a time limit of {seconds} s"),
              file=sys.stderr)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
