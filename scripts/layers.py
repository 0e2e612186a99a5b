#!/usr/bin/env python3
"""The include graph of the project, by module, and the rules it must keep.

    python3 scripts/layers.py              prints each module's layer and what it includes
    python3 scripts/layers.py --check      lists every breach of the rules below; exit 1 if any
    python3 scripts/layers.py --write-doc  writes the floor table of docs/ARCHITECTURE.md from the tree
    python3 scripts/layers.py --prune      drops from the shared-state baseline what the tree no longer has

Modules and the direction of includes:

    platform <- core <- filetransfer <- session <- {mainwindow, conversations, services} <- app
    session/ holds the headless session logic and the protocol's vocabulary.
    platform/ui (the display part of platform) sits beside platform/ and is used
    from mainwindow, conversations, services, updater and app only; updater is a
    leaf of its own. Tests, tools and benchmarks may include anything except the
    test peers in tests/support, which include none of the client's code (the
    helpers of the client's tests in tests/support/client are tests).

Rules checked:
  * an include from a module to one it may not use (upward, or to a leaf);
  * a sideways include among mainwindow, conversations and services that is not a
    service header: a header whose name ends in "Service.h" or "Services.h", in which
    the owning subsystem declares the functions and interfaces it offers the others
    (never its window classes);
  * a Qt Widgets header in core/, session/ or in the headless part of platform/;
  * a floor table in docs/ARCHITECTURE.md (files / lines per floor) that differs from the tree;
  * shared state not in the baseline (scripts/layers-baseline.txt, which may only shrink):
    a mutable global declared in a header (an extern that is not const), a static
    std::function hook, and a post to the server (->PostAction) above the session floor.
    An entry of the baseline that the tree no longer has is reported too, so that the
    baseline follows every removal (--prune removes such entries).
"""

import argparse
import os
from collections import Counter
import re
import sys
from collections import defaultdict

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SUBSYSTEMS = ("mainwindow", "conversations", "services")

# What each module may include besides itself.
ALLOWED = {
    "platform": set(),
    "platform/ui": {"platform"},
    "core": {"platform"},
    "filetransfer": {"platform", "core"},
    "session": {"platform", "core", "filetransfer"},
    "mainwindow": {"platform", "platform/ui", "core", "filetransfer", "session"},
    "conversations": {"platform", "platform/ui", "core", "filetransfer", "session"},
    "services": {"platform", "platform/ui", "core", "filetransfer", "session"},
    "updater": {"platform", "platform/ui", "core", "filetransfer"},
    "app": {"platform", "platform/ui", "core", "filetransfer", "session"} | set(SUBSYSTEMS),
    "tests/support": set(),
}
# Modules whose code is not checked for direction (they only use the rest).
FREE = ("tests", "tools", "bench", "fuzz")
HEADLESS = ("platform", "core", "session")

SERVICE_HEADER = re.compile(r"Services?\.h$")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_EXT = (".h", ".hpp", ".cpp", ".cc", ".c")

# Class headers of Qt Widgets (fallback when the Qt include folder is not found).
WIDGET_HEADERS_FALLBACK = {
    "QWidget", "QDialog", "QApplication", "QMainWindow", "QMessageBox", "QPushButton", "QLabel",
    "QLineEdit", "QTextEdit", "QComboBox", "QCheckBox", "QMenu", "QLayout", "QVBoxLayout",
    "QHBoxLayout", "QGridLayout", "QSystemTrayIcon", "QTreeView", "QListView", "QTableView",
    "QAbstractItemView", "QStyle", "QScrollArea", "QFrame", "QToolButton", "QStackedWidget",
    "QTabWidget", "QFileDialog", "QSplitter", "QGraphicsView", "QProgressBar", "QSpinBox",
}


def module_of(rel):
    """The module a project path belongs to, or None outside the project's folders."""
    parts = rel.split("/")
    if parts[0] == "platform":
        return "platform/ui" if len(parts) > 2 and parts[1] == "ui" else "platform"
    if parts[0] == "tests":
        # tests/support/client holds helpers of the client's own tests, not test peers.
        peer = len(parts) > 2 and parts[1] == "support" and parts[2] != "client"
        return "tests/support" if peer else "tests"
    if parts[0] in ALLOWED or parts[0] in FREE:
        return parts[0]
    return None


def tracked_sources(root):
    skip = {"build", ".git"}
    for folder, dirs, files in os.walk(root):
        rel_folder = os.path.relpath(folder, root)
        dirs[:] = [d for d in dirs if d not in skip and not d.startswith("build")]
        for name in files:
            if name.endswith(SOURCE_EXT):
                rel = os.path.normpath(os.path.join(rel_folder, name)).replace(os.sep, "/")
                if module_of(rel):
                    yield rel


def resolve(root, including, target):
    """The project path an include names, or None for a header from outside."""
    beside = os.path.normpath(os.path.join(os.path.dirname(including), target)).replace(os.sep, "/")
    if os.path.isfile(os.path.join(root, beside)):
        return beside
    if module_of(target):
        return target  # rooted at the project folder (generated headers included)
    return None


def widget_headers():
    names = set(WIDGET_HEADERS_FALLBACK)
    for base in ("/usr/include/x86_64-linux-gnu/qt6/QtWidgets", "/usr/include/qt6/QtWidgets"):
        if os.path.isdir(base):
            names |= {n for n in os.listdir(base) if re.fullmatch(r"Q[A-Za-z0-9]+", n)}
    return names


def scan(root):
    """Yields (file, line number, include text, project target or None, bracket)."""
    for rel in tracked_sources(root):
        try:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                lines = f.readlines()
        except OSError:
            continue
        for number, line in enumerate(lines, 1):
            m = INCLUDE.match(line)
            if m:
                yield rel, number, m.group(2), resolve(root, rel, m.group(2)), m.group(1)


def violations(root):
    widgets = widget_headers()
    found = []
    for rel, number, text, target, _ in scan(root):
        source = module_of(rel)
        where = f"{rel}:{number}: #include {text}"
        if target is None:
            head = text.split("/")[0]
            name = text.split("/")[-1].removesuffix(".h")
            widget = head == "QtWidgets" or (("/" not in text) and name in widgets)
            if source in HEADLESS and widget:
                found.append(f"{where}: a Qt Widgets header in {source}/, which builds without a display")
            continue
        dest = module_of(target)
        if dest == source or source in FREE:
            continue
        if source in SUBSYSTEMS and dest in SUBSYSTEMS:
            if not SERVICE_HEADER.search(target):
                found.append(f"{where}: {source}/ reaches into {dest}/ other than through a service header"
                             " (a header named *Service.h or *Services.h)")
            continue
        if dest not in ALLOWED.get(source, set()):
            found.append(f"{where}: {source}/ may not include from {dest}/")
    return found


def layers(root):
    graph = defaultdict(lambda: defaultdict(int))
    for rel, _, _, target, _ in scan(root):
        source, dest = module_of(rel), module_of(target) if target else None
        if dest and dest != source:
            graph[source][dest] += 1
    modules = sorted({module_of(r) for r in tracked_sources(root)})
    level = {}

    def depth(m, seen=()):
        if m in level:
            return level[m]
        if m in seen:
            return 0  # a cycle; --check reports the include that makes it
        level[m] = 1 + max((depth(d, seen + (m,)) for d in graph[m]), default=-1)
        return level[m]

    for m in modules:
        depth(m)
    out = []
    for n in range(max(level.values(), default=-1) + 1):
        names = [m for m in modules if level[m] == n]
        out.append(f"layer {n}: " + ", ".join(names))
        for m in names:
            uses = ", ".join(f"{d} ({graph[m][d]})" for d in sorted(graph[m]))
            out.append(f"    {m:<14} includes {uses if uses else 'nothing of the project'}")
    return out


# ---- The floor table of docs/ARCHITECTURE.md ---------------------------------------------

DOC = "docs/ARCHITECTURE.md"
FOLDER_CELL = re.compile(r"`([\w/]+)/`")


def rounded(lines):
    """Lines as the document gives them: tens below a thousand, hundreds above, grouped by spaces."""
    step = 10 if lines < 1000 else 100
    n = max(step, int(lines / step + 0.5) * step) if lines else 0
    return f"{n:,}".replace(",", " ")


def floor_sizes(root):
    """{module: (files, lines)} of the source files of each module."""
    sizes = defaultdict(lambda: [0, 0])
    for rel in tracked_sources(root):
        with open(os.path.join(root, rel), "rb") as f:
            count = f.read().count(b"\n")
        entry = sizes[module_of(rel)]
        entry[0] += 1
        entry[1] += count
    return sizes


def floor_table(text, sizes):
    """The document with the "Files / lines" cell of each floor row written from sizes, and the
    rows that changed as (floor, what the document said, what the tree gives)."""
    out, changed, column = [], [], None
    for line in text.split("\n"):
        if line.startswith("|"):
            cells = line.split("|")[1:-1]
            if column is None and any(c.strip() == "Files / lines" for c in cells):
                column = [c.strip() for c in cells].index("Files / lines")
            elif column is not None and len(cells) > column:
                folders = FOLDER_CELL.findall(cells[0])
                value = ", ".join(f"{sizes[m][0]} / {rounded(sizes[m][1])}" for m in folders)
                if folders and cells[column].strip() != value:
                    changed.append((cells[0].strip(), cells[column].strip(), value))
                    cells[column] = f" {value} "
                    line = "|" + "|".join(cells) + "|"
        else:
            column = None
        out.append(line)
    return "\n".join(out), changed


def read_doc(root):
    path = os.path.join(root, DOC)
    if not os.path.isfile(path):
        return None
    with open(path, encoding="utf-8") as f:
        return f.read()


def doc_differences(root):
    text = read_doc(root)
    if text is None:
        return []
    _, changed = floor_table(text, floor_sizes(root))
    return [f"{DOC}: the floor table gives {floor} as {said}, the tree has {has} files / lines"
            " (python3 scripts/layers.py --write-doc)" for floor, said, has in changed]


def write_doc(root):
    written, changed = floor_table(read_doc(root), floor_sizes(root))
    if changed:
        with open(os.path.join(root, DOC), "w", encoding="utf-8") as f:
            f.write(written)
    return bool(changed)


# ---- Shared state: mutable globals in headers, static hooks, posts above the session ------

BASELINE = "scripts/layers-baseline.txt"
PRODUCT = ("platform", "platform/ui", "core", "filetransfer", "session", "updater", "app") + SUBSYSTEMS
ABOVE_SESSION = SUBSYSTEMS + ("app",)
EXTERN = re.compile(r'^\s*extern\s+(?!"C")([^;]*?)\b(\w+)\s*(?:\[[^\]]*\])?\s*;', re.M)
HOOK = re.compile(r"(?:\bstatic\s+(?:inline\s+)?|^)std::function<", re.M)
POST = re.compile(r"->\s*PostAction\s*\(")
# A function's first line, at the left or one step in (a method in a class body).
DEFINITION = re.compile(r"^(?: {4})?(?!(?:if|for|while|switch|return|namespace|class|struct|using|else)\b)"
                        r"(?:[^;=(\s][^;=(]*?\s([A-Za-z_][\w:~]*)|([A-Za-z_]\w*::[\w:~]+))\s*\([^;]*"
                        r"(?:\)|\bconst|\boverride|\bnoexcept|\{|\)\s*:.*)\s*$")


def strip_comments(text):
    """The text with comments blanked (lines kept), so that prose naming a global counts for nothing."""
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def hook_name(text, start):
    """The name declared by the std::function whose '<' ends at start, or None for a parameter or type."""
    depth, i = 1, start
    while i < len(text) and depth:
        depth += {"<": 1, ">": -1}.get(text[i], 0)
        i += 1
    m = re.match(r"\s*([A-Za-z_]\w*)\s*[;={]", text[i:])
    return m.group(1) if m else None


def shared_state(root):
    """Entries "kind file name": every mutable global declared in a header, every static hook, every
    post to the server above the session floor (named by the function it is in)."""
    found, texts = [], {}
    for rel in tracked_sources(root):
        if module_of(rel) in PRODUCT:
            with open(os.path.join(root, rel), encoding="utf-8", errors="replace") as f:
                texts[rel] = strip_comments(f.read())
    globals_ = set()
    for rel, text in texts.items():
        if rel.endswith((".h", ".hpp")):
            for m in EXTERN.finditer(text):
                if not re.search(r"\bconst(expr)?\b", m.group(1)):
                    found.append(f"global {rel} {m.group(2)}")
                    globals_.add(m.group(2))
    for rel, text in texts.items():
        module = module_of(rel)
        for m in HOOK.finditer(text):
            name = hook_name(text, m.end())
            # A std::function at file scope is a hook of its file; in a header or as the definition
            # of a declared global it is not (the global counts).
            at_file_scope = m.group(0).startswith("std")
            if name and not (at_file_scope and (rel.endswith((".h", ".hpp")) or name in globals_)):
                found.append(f"hook {rel} {name}")
        if module in ABOVE_SESSION:
            lines = text.split("\n")
            for number, line in enumerate(lines):
                if POST.search(line):
                    owner = next((d.group(1) or d.group(2) for d in map(DEFINITION.match, reversed(lines[:number + 1])) if d),
                                 "(file scope)")
                    found.extend([f"post {rel} {owner}"] * len(POST.findall(line)))
    return found


def read_baseline(root):
    path = os.path.join(root, BASELINE)
    if not os.path.isfile(path):
        return []
    with open(path, encoding="utf-8") as f:
        return [" ".join(l.split()) for l in f if l.strip() and not l.lstrip().startswith("#")]


def state_breaches(root):
    now, allowed = Counter(shared_state(root)), Counter(read_baseline(root))
    what = {"global": "a mutable global declared in a header", "hook": "a static std::function hook",
            "post": "a post to the server above the session floor (post through TSession)"}
    found = [f"{e.split()[1]}: {what[e.split()[0]]} not in {BASELINE}: {e}" for e in sorted(now - allowed)]
    found += [f"{BASELINE}: '{e}' is gone from the tree; remove it (python3 scripts/layers.py --prune)"
              for e in sorted(allowed - now)]
    return found


def prune_baseline(root):
    path = os.path.join(root, BASELINE)
    with open(path, encoding="utf-8") as f:
        lines = f.readlines()
    left = Counter(shared_state(root))
    kept = []
    for line in lines:
        entry = " ".join(line.split())
        if entry and not line.lstrip().startswith("#"):
            if left[entry] <= 0:
                continue
            left[entry] -= 1
        kept.append(line)
    with open(path, "w", encoding="utf-8") as f:
        f.writelines(kept)
    return len(lines) - len(kept)


def counts(entries):
    c = Counter(e.split()[0] for e in entries)
    return f"{c['global']} mutable globals in headers, {c['hook']} static hooks, {c['post']} direct posts"


def name_clashes(root):
    """Product files (tests, fuzz targets, benchmarks and tools aside) whose name another folder's file
    has too: a reader can no longer tell from an include or a log line which one is meant. Each
    program's main.cpp is the one name every program has."""
    folders = {}
    for rel in tracked_sources(root):
        if module_of(rel) in FREE or rel.startswith("tests/"):
            continue
        name = rel.rsplit("/", 1)[-1]
        if name != "main.cpp":
            folders.setdefault(name, []).append(rel)
    return [f"{name}: one name in two folders ({', '.join(sorted(paths))}); give one a name of its own"
            for name, paths in sorted(folders.items()) if len(paths) > 1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="report breaches of the rules")
    parser.add_argument("--write-doc", action="store_true", help=f"write the floor table of {DOC}")
    parser.add_argument("--prune", action="store_true", help=f"drop entries the tree no longer has from {BASELINE}")
    parser.add_argument("--root", default=ROOT, help="project folder (default: this checkout)")
    args = parser.parse_args()
    if args.write_doc:
        print(f"{DOC}: " + ("floor table written" if write_doc(args.root) else "floor table already up to date"))
        return 0
    if args.prune:
        print(f"{BASELINE}: {prune_baseline(args.root)} entries removed; {counts(read_baseline(args.root))} left")
        return 0
    if not args.check:
        print("\n".join(layers(args.root)))
        print(f"shared state: {counts(shared_state(args.root))}")
        return 0
    found = violations(args.root) + doc_differences(args.root) + state_breaches(args.root) + name_clashes(args.root)
    for line in found:
        print(line)
    print(f"layering: {len(found)} breach(es) of the rules" if found else
          f"layering: clean ({counts(read_baseline(args.root))} left in the baseline)")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
