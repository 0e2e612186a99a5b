#!/usr/bin/env python3
"""The include graph of the project, by module, and the rules it must keep.

    python3 scripts/layers.py           prints each module's layer and what it includes
    python3 scripts/layers.py --check   lists every include against the rules; exit 1 if any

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
  * a Qt Widgets header in core/, session/ or in the headless part of platform/.
"""

import argparse
import os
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


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--check", action="store_true", help="report includes against the rules")
    parser.add_argument("--root", default=ROOT, help="project folder (default: this checkout)")
    args = parser.parse_args()
    if not args.check:
        print("\n".join(layers(args.root)))
        return 0
    found = violations(args.root)
    for line in found:
        print(line)
    print(f"layering: {len(found)} include(s) against the rules" if found else "layering: clean")
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
