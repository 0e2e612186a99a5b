#!/usr/bin/env python3
"""scripts/run.sh refuses to start half a demo: it names the ports that are taken, and it names
what the installation lacks. Arguments: the source folder and the build folder."""
import os
import socket
import subprocess
import sys
import tempfile
import unittest

SOURCE, BUILD = sys.argv[1], sys.argv[2]
RUN = os.path.join(SOURCE, "scripts", "run.sh")


def run(*args, env=None):
    full = dict(os.environ)
    full.update(env or {})
    return subprocess.run(["bash", RUN, *args], capture_output=True, text=True, env=full, timeout=120)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class RunScript(unittest.TestCase):
    def test_a_taken_port_is_named_and_nothing_starts(self):
        with socket.socket() as taken:
            taken.bind(("127.0.0.1", 0))
            taken.listen()
            port = taken.getsockname()[1]
            result = run("--check-ports", env={"TAVIMO_SERVER_PORT": str(port),
                                               "TAVIMO_CONTROL_PORT": str(free_port())})
        self.assertEqual(result.returncode, 1, result.stdout + result.stderr)
        self.assertIn(f"TCP 127.0.0.1:{port} (communication server)", result.stdout)
        self.assertIn("no part of the demo was started", result.stdout)

    def test_the_installation_check_names_what_is_missing(self):
        with tempfile.TemporaryDirectory() as empty:
            os.makedirs(os.path.join(empty, "bin", "skins"))
            result = run("--check-installation", env={"BUILD_DIR": empty})
        self.assertNotEqual(result.returncode, 0)
        for item in ("tavimouc", "update", "addin", "tavimo-transfer", "face/"):
            self.assertIn(item, result.stderr)
        self.assertNotIn("skins/", result.stderr)
        # The build the tests run in has the whole installation.
        result = run("--check-installation", env={"BUILD_DIR": BUILD})
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_a_second_client_needs_a_demo_colleague_and_the_first_runs_server(self):
        result = run("--as")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--as needs a demo account", result.stderr)
        result = run("--as", "nobody")
        self.assertEqual(result.returncode, 2)
        self.assertIn("lisi", result.stderr)  # the colleagues one can be
        result = run("--as", "lisi", env={"TAVIMO_SERVER_PORT": str(free_port())})
        self.assertEqual(result.returncode, 1)
        self.assertIn("start the first client with scripts/run.sh", result.stderr)

if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
