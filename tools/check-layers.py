#!/usr/bin/env python3
"""Checks that the program's folders include each other downward only: the top-level folders, and the parts of
platform/ (its interfaces at its root, engines/, linux/, win32/). Prints each one's dependencies and fails on a
cycle."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = {"tests", "bench", "tools", "docs", "skins", "cmake", "debian"}
include = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def part(path):
    """The folder a file (a path from the root) belongs to, or None outside the program."""
    pieces = path.split("/")
    if len(pieces) < 2 or pieces[0] in SKIP or pieces[0].startswith(("build", ".")):
        return None
    if pieces[0] == "platform":
        return "platform/" + pieces[1] if len(pieces) > 2 else "platform"
    return pieces[0]


edges = {}
for dirpath, dirs, files in os.walk(ROOT):
    rel = os.path.relpath(dirpath, ROOT)
    dirs[:] = [d for d in dirs if part(os.path.join(rel, d, "x").lstrip("./")) or rel == "."]
    for name in files:
        if not name.endswith((".h", ".cpp")):
            continue
        source = os.path.relpath(os.path.join(dirpath, name), ROOT)
        node = part(source)
        if not node:
            continue
        deps = edges.setdefault(node, set())
        with open(os.path.join(ROOT, source), encoding="utf-8", errors="replace") as f:
            for target in include.findall(f.read()):
                other = part(target)
                if other and other != node and os.path.exists(os.path.join(ROOT, target)):
                    deps.add(other)
for node in sorted(edges):
    print(f"{node}: {' '.join(sorted(edges[node])) or '-'}")
state, stack = {}, []


def visit(node):
    state[node] = "open"
    stack.append(node)
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == "open":
            sys.exit("folders include each other: " + " -> ".join(stack[stack.index(nxt):] + [nxt]))
        if nxt not in state:
            visit(nxt)
    stack.pop()
    state[node] = "done"


for node in sorted(edges):
    if node not in state:
        visit(node)
print("no cycle between folders")
