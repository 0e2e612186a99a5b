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

    def test_a_second_client_gets_a_whole_installation_and_a_normal_end_is_success(self):
        """--as lays out every program (update and addin among them) in the colleague's folder and
        runs the client from there; the client's ordinary 退出 (exit code 1) ends the script with 0,
        any other ending is passed on. The programs are stand-ins that record how they ran."""
        with tempfile.TemporaryDirectory() as build, socket.socket() as server:
            server.bind(("127.0.0.1", 0))
            server.listen()
            port = server.getsockname()[1]
            bin_dir = os.path.join(build, "bin")
            for folder in ("skins", "face", "Addins", "demo"):
                os.makedirs(os.path.join(bin_dir, folder))
            open(os.path.join(bin_dir, "face", "0.gif"), "wb").close()
            open(os.path.join(bin_dir, "demo", "User.cfg"), "w").close()  # the first client's account
            os.makedirs(os.path.join(bin_dir, "temp"))  # the first client's lock and received files
            for name in ("tavimouc.lock", "received.txt"):
                open(os.path.join(bin_dir, "temp", name), "w").close()
            for program in ("tavimouc", "update", "addin", "tavimo-testserver", "tavimo-fileserver",
                            "tavimo-transfer", "tavimo-demo-setup"):
                path = os.path.join(bin_dir, program)
                with open(path, "w") as f:
                    f.write('#!/bin/sh\necho "$0" >> "%s/ran.log"\n' % build)
                    if program == "tavimouc":
                        f.write('exit "${STANDIN_EXIT:-1}"\n')
                os.chmod(path, 0o755)
            env = {"BUILD_DIR": build, "TAVIMO_SERVER_PORT": str(port), "DISPLAY": ":standin"}
            result = run("--as", "lisi", "--no-build", env=env)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
            home = os.path.join(build, "demo-lisi")
            for item in ("tavimouc", "update", "addin", "skins", "face/0.gif", "Addins"):
                self.assertTrue(os.path.exists(os.path.join(home, item)), item)
            self.assertFalse(os.path.exists(os.path.join(home, "demo")))
            self.assertFalse(os.path.exists(os.path.join(home, "temp")))
            with open(os.path.join(build, "ran.log")) as log:
                ran = log.read().split()
            self.assertEqual(os.path.realpath(ran[-1]), os.path.realpath(os.path.join(home, "tavimouc")))

            result = run("--as", "lisi", "--no-build", env=dict(env, STANDIN_EXIT="3"))
            self.assertEqual(result.returncode, 3, result.stdout + result.stderr)


if __name__ == "__main__":
    unittest.main(argv=sys.argv[:1])
