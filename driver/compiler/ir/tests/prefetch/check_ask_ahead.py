#!/usr/bin/env python3
"""Fails when a function of the callers' object has lost its prefetches.

usage: check_ask_ahead.py [--unoptimised] OBJDUMP OBJECT SOURCE

Every function SOURCE defines with a name starting AskAhead must be in
OBJECT's machine code with at least one prefetch instruction. With
--unoptimised (a build that inlines nothing) it checks nothing and exits 77,
the test's skip code.
"""
import re
import subprocess
import sys


def prefetches_by_function(objdump, obj):
    listing = subprocess.run([objdump, "-d", "--no-show-raw-insn", obj], check=True, capture_output=True,
                             text=True).stdout
    counts = {}
    current = None
    for line in listing.splitlines():
        head = re.match(r"^[0-9a-f]+ <([^>]+)>:$", line)
        if head:
            current = head.group(1)
            counts[current] = 0
        elif current is not None and re.search(r"\tprefetch", line):
            counts[current] += 1
    return counts


def main():
    if sys.argv[1:2] == ["--unoptimised"]:
        print("skipped: an unoptimised build keeps the prefetches in the helpers, not in their callers")
        return 77
    objdump, obj, source = sys.argv[1:4]
    with open(source, encoding="utf-8") as f:
        names = sorted(set(re.findall(r"\b(AskAhead\w+)\(", f.read())))
    if not names:
        print(f"{source} defines no AskAhead function")
        return 1
    counts = prefetches_by_function(objdump, obj)
    missing = [n for n in names if n not in counts]
    empty = [n for n in names if counts.get(n) == 0]
    for n in names:
        print(f"{counts.get(n, '-'):>3} {n}")
    if missing:
        print("not in the object: " + ", ".join(missing))
    if empty:
        print("no prefetch left in: " + ", ".join(empty))
    return 1 if missing or empty else 0


if __name__ == "__main__":
    sys.exit(main())
