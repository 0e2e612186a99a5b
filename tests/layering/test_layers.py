#!/usr/bin/env python3
"""The include rules of scripts/layers.py, each tried on a small tree of its own."""
import importlib.util
import os
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
loader_spec = importlib.util.spec_from_file_location("layers", os.path.join(HERE, "..", "..", "scripts", "layers.py"))
layers = importlib.util.module_from_spec(loader_spec)
loader_spec.loader.exec_module(layers)

# The same small tree every case starts from: one header per module.
BASE = {
    "platform/Clock.h": "#include <QObject>\n",
    "platform/ui/ToolWindow.h": '#include <QWidget>\n#include "platform/Clock.h"\n',
    "core/Session.h": '#include "platform/Clock.h"\n#include <QTcpSocket>\n',
    "filetransfer/Transfer.h": '#include "core/Session.h"\n',
    "session/Dispatch.h": '#include "filetransfer/Transfer.h"\n',
    "conversations/ChatServices.h": "class QWidget;\n",
    "conversations/w_chat.h": '#include "platform/ui/ToolWindow.h"\n',
    "services/SmsServices.h": '#include "session/Dispatch.h"\n',
    "mainwindow/w_main.cpp": '#include "conversations/ChatServices.h"\n#include "services/SmsServices.h"\n',
    "app/main.cpp": '#include "mainwindow/w_main.h"\n',
    "tests/core/test_x.cpp": '#include "mainwindow/w_main.h"\n#include "tests/support/Server.h"\n',
    "tests/support/Server.h": "#include <QTcpServer>\n",
    "mainwindow/w_main.h": "#include <QWidget>\n",
}


def write_tree(root, files):
    for rel, text in files.items():
        os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
        with open(os.path.join(root, rel), "w") as f:
            f.write(text)


def check(extra):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {**BASE, **extra})
        return layers.violations(root)


def state(extra, baseline=""):
    with tempfile.TemporaryDirectory() as root:
        write_tree(root, {**BASE, **extra, layers.BASELINE: baseline})
        return layers.state_breaches(root)


class Rules(unittest.TestCase):
    def test_clean_tree_passes(self):
        self.assertEqual(check({}), [])

    def test_each_breach_is_reported(self):
        cases = [
            ("upward from core", {"core/Bad.cpp": '#include "mainwindow/w_main.h"\n'}, "may not include"),
            ("core into the display part", {"core/Bad.cpp": '#include "platform/ui/ToolWindow.h"\n'},
             "may not include"),
            ("platform into core", {"platform/Bad.h": '#include "core/Session.h"\n'}, "may not include"),
            ("filetransfer into a subsystem", {"filetransfer/Bad.cpp": '#include "services/SmsServices.h"\n'},
             "may not include"),
            ("filetransfer into the session", {"filetransfer/Bad.cpp": '#include "session/Dispatch.h"\n'},
             "may not include"),
            ("session into a window", {"session/Bad.cpp": '#include "mainwindow/w_main.h"\n'}, "may not include"),
            ("session into the display part", {"session/Bad.cpp": '#include "platform/ui/ToolWindow.h"\n'},
             "may not include"),
            ("widget header in the session", {"session/Bad.cpp": "#include <QDialog>\n"}, "Qt Widgets header"),
            ("relative include upward", {"core/Bad.cpp": '#include "../mainwindow/w_main.h"\n'},
             "may not include"),
            ("into the updater", {"services/Bad.cpp": '#include "updater/Update.h"\n'}, "may not include"),
            ("client code in a test peer", {"tests/support/Bad.cpp": '#include "core/Session.h"\n'},
             "may not include"),
            ("sideways to a window", {"services/Bad.cpp": '#include "conversations/w_chat.h"\n'},
             "service header"),
            ("widget header in core", {"core/Bad.cpp": "#include <QWidget>\n"}, "Qt Widgets header"),
            ("widget module in platform", {"platform/Bad.cpp": "#include <QtWidgets/QLabel>\n"},
             "Qt Widgets header"),
            ("whole widget module in core", {"core/Bad.h": "#  include <QtWidgets>\n"}, "Qt Widgets header"),
        ]
        for name, extra, reason in cases:
            with self.subTest(name):
                found = check(extra)
                self.assertEqual(len(found), 1, found)
                self.assertIn("Bad.", found[0])
                self.assertIn(reason, found[0])

    def test_layers_follow_the_includes(self):
        with tempfile.TemporaryDirectory() as root:
            for rel, text in BASE.items():
                os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
                with open(os.path.join(root, rel), "w") as f:
                    f.write(text)
            out = "\n".join(layers.layers(root))
        self.assertIn("layer 0: platform", out)
        self.assertRegex(out, r"layer 1: [^\n]*core")
        self.assertRegex(out, r"layer 2: [^\n]*filetransfer")
        self.assertRegex(out, r"layer 3: [^\n]*session")



class SharedState(unittest.TestCase):
    def test_new_shared_state_is_refused(self):
        cases = [
            ("global in a header", {"core/State.h": "extern QString Folder; // the folder\n"},
             "global core/State.h Folder"),
            ("global pointer in a session header", {"session/State.h": "extern TQvClient* Client;\n"},
             "global session/State.h Client"),
            ("static member hook", {"services/Pick.h": "struct P {\n    static std::function<bool(QWidget*,\n"
                                    "        int)> Choose;\n};\n"}, "hook services/Pick.h Choose"),
            ("inline static hook", {"mainwindow/Set.h": "    static inline std::function<void()> Saved;\n"},
             "hook mainwindow/Set.h Saved"),
            ("function's static hook", {"conversations/Pic.cpp": "QPixmap& P()\n{\n"
                                        "    static std::function<QPixmap(int)> pictures;\n}\n"},
             "hook conversations/Pic.cpp pictures"),
            ("file-scope hook", {"platform/Skin.cpp": "namespace {\nstd::function<void(int)> g_apply;\n}\n"},
             "hook platform/Skin.cpp g_apply"),
            ("post in a window", {"mainwindow/Open.cpp": "void TOpen::Details(int id)\n{\n"
                                  "    QvClient->PostAction(std::move(action));\n}\n"},
             "post mainwindow/Open.cpp TOpen::Details"),
            ("post in a method of a class body", {"services/Run.cpp": "class R {\n    void Run() override\n    {\n"
                                                  "        if (c)\n            c->PostAction(make());\n    }\n};\n"},
             "post services/Run.cpp Run"),
        ]
        for name, extra, entry in cases:
            with self.subTest(name):
                found = state(extra)
                self.assertEqual(len(found), 1, found)
                self.assertIn(entry, found[0])
                self.assertEqual(state(extra, f"# allowed today\n{entry}\n"), [])

    def test_what_is_not_shared_state_passes(self):
        extra = {
            "core/Paths.h": 'extern const QString Root;\nextern "C" int f(int);\nextern int g(int a);\n'
                            "// extern QString Commented;\n",
            "platform/Box.h": "    static void SetCheck(std::function<void(const QString&)> check);\n",
            "session/Post.cpp": "void TSession::Post(A a)\n{\n    m_client->PostAction(std::move(a));\n}\n",
            "tests/x/test_a.cpp": "static std::function<void()> hook;\nc->PostAction(a);\n",
            "services/mms/Sound.h": "extern std::function<int()> MakeSound;\n",
            "services/mms/Sound.cpp": "std::function<int()> MakeSound = [] { return 1; };\n",
        }
        found = state(extra, "global services/mms/Sound.h MakeSound\n")
        self.assertEqual(found, [])

    def test_the_baseline_only_shrinks(self):
        entry = "global core/State.h Folder"
        found = state({}, f"{entry}\n")
        self.assertEqual(len(found), 1, found)
        self.assertIn("gone from the tree", found[0])
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**BASE, "core/State.h": "extern int Kept;\n",
                              layers.BASELINE: f"# header\n{entry}\nglobal core/State.h Kept\n"})
            self.assertEqual(layers.prune_baseline(root), 1)
            self.assertEqual(layers.state_breaches(root), [])
            with open(os.path.join(root, layers.BASELINE)) as f:
                self.assertEqual(f.read(), "# header\nglobal core/State.h Kept\n")


class FloorTable(unittest.TestCase):
    DOC = ("# Map\n\n| Floor | Library | Files / lines | What it holds |\n|---|---|---|---|\n"
           "| `core/` | `tavimo_core` | 1 / 10 | the core |\n"
           "| `fuzz/`, `tools/` | | 0 / 0, 0 / 0 | targets, programs |\n\nText after | with a bar.\n")

    def test_the_table_follows_the_tree(self):
        with tempfile.TemporaryDirectory() as root:
            write_tree(root, {**BASE, "core/Big.cpp": "x\n" * 1449, "fuzz/fuzz_a.cpp": "a\nb\n",
                              layers.DOC: self.DOC})
            found = layers.doc_differences(root)
            self.assertEqual(len(found), 2, found)
            self.assertIn("`core/` as 1 / 10, the tree has 2 / 1 500", found[0])
            self.assertIn("as 0 / 0, 0 / 0, the tree has 1 / 10, 0 / 0", found[1])
            self.assertTrue(layers.write_doc(root))
            self.assertEqual(layers.doc_differences(root), [])
            with open(os.path.join(root, layers.DOC)) as f:
                written = f.read()
            self.assertIn("| `core/` | `tavimo_core` | 2 / 1 500 | the core |", written)
            self.assertTrue(written.endswith("Text after | with a bar.\n"))
            self.assertFalse(layers.write_doc(root))

    def test_one_name_in_two_product_folders_is_refused(self):
        def clashes(extra):
            with tempfile.TemporaryDirectory() as root:
                write_tree(root, {**BASE, **extra})
                return layers.name_clashes(root)

        self.assertEqual(clashes({"updater/program/main.cpp": "", "tests/session/test_x.cpp": "",
                                  "fuzz/Session.h": ""}), [])
        found = clashes({"session/Session.h": ""})
        self.assertEqual(len(found), 1, found)
        self.assertIn("core/Session.h, session/Session.h", found[0])


if __name__ == "__main__":
    sys.exit(unittest.main())
