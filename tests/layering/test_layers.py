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


def check(extra):
    with tempfile.TemporaryDirectory() as root:
        for rel, text in {**BASE, **extra}.items():
            os.makedirs(os.path.join(root, os.path.dirname(rel)), exist_ok=True)
            with open(os.path.join(root, rel), "w") as f:
                f.write(text)
        return layers.violations(root)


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


if __name__ == "__main__":
    sys.exit(unittest.main())
