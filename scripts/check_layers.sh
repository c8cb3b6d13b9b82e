#!/usr/bin/env bash
# Checks the includes of app/ against its layer table (app/layers.txt): a file
# may include from its own folder and from lower layers only; feature folders
# use each other only through the uses the table lists. Fails, listing every
# forbidden include, also when a folder of app/ is missing from the table, and
# on any two folders that include each other.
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

class Table:
    def __init__(self):
        self.layers, self.uses = {}, set()
        self.app_order = []   # app-layer folders, lowest first; "features": the feature folders' screens
        self.shell = set()    # the headers of app/main that screens may include

def read_table(text):
    t = Table()
    for line in text.splitlines():
        words = line.split("#", 1)[0].split()
        if not words:
            continue
        if words[0] == "uses" and len(words) == 3:
            t.uses.add((words[1], words[2]))
        elif words[0] == "app-order" and len(words) > 1:
            t.app_order = words[1:]
        elif words[0] == "shell" and len(words) == 2:
            t.shell.add(words[1])
        elif len(words) == 2 and words[1] in RANK:
            t.layers[words[0]] = words[1]
        else:
            sys.exit(f"check_layers: app/layers.txt: cannot read the line {line!r}")
    return t

def app_rank(f, t):
    """Rank of an app-layer folder in `app-order` (feature folders: the "features" slot)."""
    key = f if f in t.app_order else ("features" if t.layers.get(f) == "features" else None)
    return t.app_order.index(key) if key in t.app_order else None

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

def forbidden(path, target, t):
    """Why `path` may not include `target` (both app files), or None."""
    src_layer, dst_layer = layer_of(path, t.layers), layer_of(target, t.layers)
    if src_layer is None or dst_layer is None:
        return None  # reported as an unplaced folder
    src_f, dst_f = folder(path), folder(target)
    if src_f == dst_f and RANK[dst_layer] <= RANK[src_layer]:
        return None
    if RANK[dst_layer] < RANK[src_layer]:
        return None
    if dst_layer == src_layer == "features":
        if src_f == "wiring" or (src_f, dst_f) in t.uses:
            return None
        return "sideways"
    if dst_layer == src_layer == "app":
        # Between app-layer folders: only down the app order, and a feature
        # folder's screens reach the shell through its interface header.
        src_rank, dst_rank = app_rank(src_f, t), app_rank(dst_f, t)
        if src_rank is None or dst_rank is None:
            return f"between app folders outside app-order ({src_f}/, {dst_f}/)"
        if dst_rank > src_rank:
            return "up the app order"
        if dst_rank == src_rank:
            return None if (src_f, dst_f) in t.uses else "sideways between screens"
        if dst_f == "main" and t.layers.get(src_f) == "features" and t.shell and target not in t.shell:
            return "past the shell's interface header (" + ", ".join(sorted(t.shell)) + ")"
        return None
    return "up" if RANK[dst_layer] > RANK[src_layer] else "sideways"

def check(files):
    if "layers.txt" not in files:
        sys.exit("check_layers: app/layers.txt is missing")
    t = read_table(files["layers.txt"])
    layers = t.layers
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
            way = forbidden(path, target, t)
            if way:
                problems.append(f"app/{path} ({layer_of(path, layers)}) includes {target} "
                                f"({layer_of(target, layers)}): {way}")
    # Whatever the table allows, no two folders may reach each other.
    fadj = defaultdict(set)
    for a, b in edges_of(files):
        if folder(a) != folder(b):
            fadj[folder(a)].add(folder(b))
    for c in circles({f for f in fadj} | {g for v in fadj.values() for g in v}, fadj):
        problems.append("folders that include each other: " + " ".join(f"app/{f}/" for f in c))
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
        t = read_table(files["layers.txt"])
        layers = t.layers
        bad = defaultdict(int)
        for a, b in edges:
            if folder(a) != folder(b) and forbidden(a, b, t):
                bad[(folder(a), folder(b))] += 1
        back = []
        for (a, b), n in sorted(fedges.items()):
            la, lb = layers.get(a), layers.get(b)
            if la and lb and (RANK[lb] > RANK[la] or (la == lb and a != "wiring")):
                back.append(f"{a}/ -> {b}/ ({n})" + (f"  FORBIDDEN ({bad[(a, b)]})" if bad[(a, b)] else ""))
        print(f"  folder edges up or sideways: {len(back)}" + "".join(f"\n    {b}" for b in back))

if args and args[0] == "--graph":
    rev = args[1] if len(args) > 1 else None
    graph(read_tree(rev), rev or "work tree")
    sys.exit(0)
if args:
    sys.exit("usage: scripts/check_layers.sh [--graph [REV]]")
sys.exit(check(read_tree(None)))
PY
