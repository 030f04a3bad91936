#!/usr/bin/env python3
"""Checks that the program's top-level folders include each other downward only: prints each folder's
dependencies, and fails on a cycle between folders."""
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SKIP = {"build", ".git", "tests", "bench", "tools", "docs", "skins", "cmake", "debian"}
include = re.compile(r'^\s*#\s*include\s+"([^/"]+)/', re.M)
edges = {}
for folder in sorted(os.listdir(ROOT)):
    path = os.path.join(ROOT, folder)
    if folder in SKIP or folder.startswith(".") or folder.startswith("build") or not os.path.isdir(path):
        continue
    deps = edges.setdefault(folder, set())
    for dirpath, _, files in os.walk(path):
        for name in files:
            if not name.endswith((".h", ".cpp", ".S.in")):
                continue
            with open(os.path.join(dirpath, name), encoding="utf-8", errors="replace") as f:
                for target in include.findall(f.read()):
                    if target != folder and os.path.isdir(os.path.join(ROOT, target)):
                        deps.add(target)
for folder, deps in edges.items():
    print(f"{folder}: {' '.join(sorted(deps)) or '-'}")
# Depth-first search for a cycle.
state, stack = {}, []


def visit(node):
    state[node] = "open"
    stack.append(node)
    for nxt in sorted(edges.get(node, ())):
        if state.get(nxt) == "open":
            cycle = stack[stack.index(nxt):] + [nxt]
            sys.exit("folders include each other: " + " -> ".join(cycle))
        if nxt not in state:
            visit(nxt)
    stack.pop()
    state[node] = "done"


for folder in edges:
    if folder not in state:
        visit(folder)
print("no cycle between folders")
