#!/usr/bin/env bash
# Checks the includes of app/ against its layer table (app/layers.txt): a file
# may include from its own folder and from lower layers only; feature folders
# use each other only through the uses the table lists. Fails, listing every
# forbidden include, also when a folder of app/ is missing from the table.
#
#   scripts/check_layers.sh               the check (CI runs it from scripts/test.sh)
#   scripts/check_layers.sh --graph [REV] the include graph of app/ in the work tree, or
#                                         at a git revision: files, include edges, the
#                                         circles (files that reach each other through
#                                         includes) and the folder edges that go up or
#                                         sideways against the table
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
exec python3 - "$root" "$@" <<'PY'
import os, re, subprocess, sys
from collections import defaultdict

root = sys.argv[1]
args = sys.argv[2:]
RANK = {"base": 0, "store": 1, "net": 2, "link": 3, "features": 4, "app": 5}
SCREEN = re.compile(r"_(page|screen|panel|dialog|widget|entry)\.(h|cpp)$")
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)

def read_tree(rev):
    """{path under app/: text} of the work tree or of a revision."""
    files = {}
    if rev is None:
        base = os.path.join(root, "app")
        for d, _, names in os.walk(base):
            for n in names:
                p = os.path.relpath(os.path.join(d, n), base)
                if n.endswith((".h", ".cpp")) or p == "layers.txt":
                    with open(os.path.join(d, n), encoding="utf-8", errors="replace") as f:
                        files[p] = f.read()
        return files
    names = subprocess.run(["git", "-C", root, "ls-tree", "-r", "--name-only", rev, "app/"],
                           check=True, capture_output=True, text=True).stdout.split()
    for name in names:
        p = name[len("app/"):]
        if p.endswith((".h", ".cpp")) or p == "layers.txt":
            files[p] = subprocess.run(["git", "-C", root, "show", f"{rev}:{name}"], check=True,
                                      capture_output=True, text=True, errors="replace").stdout
    return files

def read_table(text):
    layers, uses = {}, set()
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "uses" and len(words) == 3:
            uses.add((words[1], words[2]))
        elif len(words) == 2 and words[1] in RANK:
            layers[words[0]] = words[1]
        else:
            sys.exit(f"check_layers: app/layers.txt: cannot read the line {line!r}")
    return layers, uses

def folder(path):
    return path.split("/", 1)[0] if "/" in path else ""

def edges_of(files):
    """(from, to) for every include of one app file by another."""
    out = []
    for path, text in files.items():
        if not path.endswith((".h", ".cpp")):
            continue
        for target in INCLUDE.findall(text):
            if target in files and target != path:
                out.append((path, target))
    return out

def layer_of(path, layers):
    if SCREEN.search(path):
        return "app"
    return layers.get(folder(path))

def check(files):
    if "layers.txt" not in files:
        sys.exit("check_layers: app/layers.txt is missing")
    layers, uses = read_table(files["layers.txt"])
    problems = []
    for f in sorted({folder(p) for p in files if folder(p)}):
        if f not in layers:
            problems.append(f"app/{f}/ is in no layer: place it in app/layers.txt")
    for f in sorted(layers):
        if not any(folder(p) == f for p in files):
            problems.append(f"app/layers.txt names app/{f}/, which does not exist")
    for path, text in sorted(files.items()):
        if not path.endswith((".h", ".cpp")):
            continue
        for target in INCLUDE.findall(text):
            if "/" not in target:
                continue  # engine headers, generated moc files
            if target not in files:
                if folder(target) in layers:
                    problems.append(f"app/{path}: includes {target}, which does not exist")
                continue
            src_layer, dst_layer = layer_of(path, layers), layer_of(target, layers)
            if src_layer is None or dst_layer is None:
                continue  # reported above
            src_f, dst_f = folder(path), folder(target)
            if src_f == dst_f and RANK[dst_layer] <= RANK[src_layer]:
                continue
            if RANK[dst_layer] < RANK[src_layer]:
                continue
            if dst_layer == src_layer and src_layer != "features":
                continue
            if dst_layer == src_layer == "features" and (src_f == "wiring" or (src_f, dst_f) in uses):
                continue
            way = "up" if RANK[dst_layer] > RANK[src_layer] else "sideways"
            problems.append(f"app/{path} ({src_layer}) includes {target} ({dst_layer}): {way}")
    for p in problems:
        print(p)
    if problems:
        print(f"check_layers: {len(problems)} forbidden include(s) or unplaced folder(s)")
        return 1
    print("check_layers: every include of app/ follows the layer table")
    return 0

def circles(nodes, adjacency):
    """Strongly connected components with more than one member (Tarjan, iterative)."""
    index, low, on_stack, stack, out, counter = {}, {}, set(), [], [], [0]
    for start in sorted(nodes):
        if start in index:
            continue
        work = [(start, iter(sorted(adjacency[start])))]
        index[start] = low[start] = counter[0]; counter[0] += 1
        stack.append(start); on_stack.add(start)
        while work:
            node, it = work[-1]
            advanced = False
            for nxt in it:
                if nxt not in index:
                    index[nxt] = low[nxt] = counter[0]; counter[0] += 1
                    stack.append(nxt); on_stack.add(nxt)
                    work.append((nxt, iter(sorted(adjacency[nxt]))))
                    advanced = True
                    break
                if nxt in on_stack:
                    low[node] = min(low[node], index[nxt])
            if advanced:
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                component = []
                while True:
                    member = stack.pop(); on_stack.discard(member); component.append(member)
                    if member == node:
                        break
                if len(component) > 1:
                    out.append(sorted(component))
    return out

def graph(files, label):
    # A header and its source are one unit: x.cpp including y.h makes x.h depend on y.h too.
    unit = lambda p: p.rsplit(".", 1)[0]
    edges = edges_of(files)
    adjacency = defaultdict(set)
    units = {unit(p) for p in files if p.endswith((".h", ".cpp"))}
    for a, b in edges:
        if unit(a) != unit(b):
            adjacency[unit(a)].add(unit(b))
    members = defaultdict(list)
    for p in files:
        if p.endswith((".h", ".cpp")):
            members[unit(p)].append(p)
    found = sorted(circles(units, adjacency), key=len, reverse=True)
    print(f"include graph of app/ ({label})")
    print(f"  files: {sum(len(v) for v in members.values())}, includes between them: {len(edges)}")
    print(f"  circles: {len(found)}")
    for c in found:
        count = sum(len(members[u]) for u in c)
        folders = sorted({folder(u) for u in c})
        print(f"    {count} files in {', '.join(f + '/' for f in folders)}: {' '.join(c)}")
    # Folder edges against the table (or, without one, folder circles).
    fedges = defaultdict(int)
    for a, b in edges:
        if folder(a) != folder(b):
            fedges[(folder(a), folder(b))] += 1
    fadj = defaultdict(set)
    for a, b in fedges:
        fadj[a].add(b)
    fcircles = circles({f for e in fedges for f in e}, fadj)
    print(f"  folders that reach each other: {len(fcircles)} circle(s)"
          + "".join(f"\n    {' '.join(f + '/' for f in c)}" for c in fcircles))
    if "layers.txt" in files:
        layers, uses = read_table(files["layers.txt"])
        back = []
        for (a, b), n in sorted(fedges.items()):
            la, lb = layers.get(a), layers.get(b)
            if la and lb and (RANK[lb] > RANK[la] or (la == lb == "features" and a != "wiring")):
                back.append(f"{a}/ -> {b}/ ({n})" + ("" if (a, b) in uses else "  FORBIDDEN"))
        print(f"  folder edges up or sideways: {len(back)}" + "".join(f"\n    {b}" for b in back))

if args and args[0] == "--graph":
    rev = args[1] if len(args) > 1 else None
    graph(read_tree(rev), rev or "work tree")
    sys.exit(0)
if args:
    sys.exit("usage: scripts/check_layers.sh [--graph [REV]]")
sys.exit(check(read_tree(None)))
PY
