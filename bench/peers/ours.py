"""Our client as a user runs it (scripts/run.sh's way): the project's test communication server
and file server as programs, a company of N colleagues beside the demo company's people, a program
folder made by tavimo-demo-setup that signs in as demo by itself, and build/bin/tavimouc."""

import glob
import json
import os
import shutil
import socket
import sqlite3
import subprocess
import time

DEMO, LISI = 10000001, 10000002


def _first_line(proc, what, seconds=60):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        line = proc.stdout.readline()
        if line:
            return line.decode(errors="replace").strip()
        if proc.poll() is not None:
            break
    raise RuntimeError("%s printed nothing" % what)


class Control:
    """The test server's line-based control port on one connection."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=60)
        self.buf = b""

    def send(self, lines):
        self.sock.sendall("".join(line + "\n" for line in lines).encode())

    def answer(self):
        """Lines of one answer, up to its closing "ok" or "error: ..."."""
        out = []
        while True:
            while b"\n" not in self.buf:
                data = self.sock.recv(65536)
                if not data:
                    raise RuntimeError("the control port closed")
                self.buf += data
            line, self.buf = self.buf.split(b"\n", 1)
            text = line.decode(errors="replace")
            if text == "ok" or text.startswith("error"):
                return out, text
            out.append(text)

    def ask(self, line):
        self.send([line])
        return self.answer()


class Tavimo:
    name = "tavimo"

    def __init__(self, repo, build_dir, home, contacts, groups):
        self.repo, self.home, self.contacts, self.groups = repo, home, contacts, groups
        self.bin = os.path.join(build_dir, "bin")
        os.makedirs(home, exist_ok=True)
        self.servers = []
        self.control = None
        self.events_seen = 0

    # -- servers ---------------------------------------------------------------------------------
    def _company(self, file_port):
        path = os.path.join(self.home, "company.json")
        subprocess.run([os.path.join(self.bin, "tavimo-testserver"), "--export", path], check=True)
        with open(path, encoding="utf-8") as f:
            data = json.load(f)
        company = data["companies"][0]
        first = max(d["id"] for d in company["departments"]) + 1
        departments = [{"id": first + g, "name": "部门%02d" % g, "outside": False, "parent": 0} for g in range(self.groups)]
        company["departments"] += departments
        template = company["accounts"][0]
        for i in range(self.contacts):
            a = dict(template)
            a.update(
                account="u%d" % i,
                password="x",
                id=20000000 + i,
                departments=[departments[i % self.groups]["id"]],
                name="同事%d" % i,
                mobile="139%08d" % i,
                email="",
                phone="",
                presence=0 if i % 3 == 0 else 1,
                port=0,
            )
            company["accounts"].append(a)
        data["settings"]["fileServers"] = "127.0.0.2:%d" % file_port
        with open(path, "w", encoding="utf-8") as f:
            json.dump(data, f, ensure_ascii=False)
        return path

    def start_servers(self):
        os.makedirs(self.home, exist_ok=True)
        files = subprocess.Popen(
            [os.path.join(self.bin, "tavimo-fileserver"), "--listen", "127.0.0.2", "--port", "0", "--relay-port", "0"],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        self.servers.append(files)
        # "tavimo-fileserver listening on HOST udp PORT relay PORT"
        words = _first_line(files, "tavimo-fileserver").split()
        file_port = int(words[words.index("udp") + 1])
        company = self._company(file_port)
        server = subprocess.Popen(
            [
                os.path.join(self.bin, "tavimo-testserver"),
                "--port", "0", "--control", "0", "--company", company, "--answer", "0",
            ],
            stdout=subprocess.PIPE,
            stderr=subprocess.DEVNULL,
        )
        self.servers.append(server)
        # "tavimo-testserver listening on HOST:PORT control HOST:PORT"
        words = _first_line(server, "tavimo-testserver").split()
        self.port = int(words[3].rsplit(":", 1)[1])
        self.control = Control(int(words[5].rsplit(":", 1)[1]))

    def stop_servers(self):
        for proc in self.servers:
            proc.terminate()
        for proc in self.servers:
            try:
                proc.wait(10)
            except subprocess.TimeoutExpired:
                proc.kill()
                proc.wait()
        self.servers = []

    # -- client ----------------------------------------------------------------------------------
    def write_settings(self):
        folder = os.path.join(self.home, "program")
        for sub in ("skins", "face", "Addins"):
            src = os.path.join(self.bin, sub)
            if os.path.isdir(src):
                shutil.copytree(src, os.path.join(folder, sub), dirs_exist_ok=True)
        subprocess.run(
            [
                os.path.join(self.bin, "tavimo-demo-setup"),
                "--home", folder, "--gate", "127.0.0.1:%d" % self.port,
                "--account", "demo", "--password", "123456", "--company", "8001", "--auto-login",
            ],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        self.folder = folder

    def env(self, display):
        env = {k: v for k, v in os.environ.items() if not k.startswith(("XDG_", "DBUS_", "WAYLAND_", "QT_QPA"))}
        env.update(HOME=self.home, DISPLAY=display, TAVIMO_HOME=self.folder)
        return env

    def command(self):
        return [os.path.join(self.bin, "tavimouc")]

    def _events(self):
        lines, _ = self.control.ask("events %d" % self.events_seen)
        for line in lines:
            if line.startswith("#"):
                self.events_seen = max(self.events_seen, int(line.split()[0][1:]) + 1)
        return lines

    def wait_ready(self, deadline):
        """When demo's begin-work (31) arrived: the client posts it once its main view shows the
        directory."""
        while time.monotonic() < deadline:
            for line in self._events():
                if " PacketIn " in line and " u%d " % DEMO in line and " code 31 " in line:
                    return time.monotonic()
            time.sleep(0.02)
        return None

    def database(self):
        found = glob.glob(os.path.join(self.folder, "**", "*_log.mdb"), recursive=True)
        return found[0] if found else None

    def stored_rows(self, path):
        try:
            db = sqlite3.connect("file:%s?mode=ro" % path, uri=True, timeout=5)
            try:
                return db.execute("select count(*) from 聊天记录").fetchone()[0]
            finally:
                db.close()
        except sqlite3.Error:
            return -1

    def burst(self, lines, deadline):
        """Seconds from the release of the held lines to the last one committed in the database,
        and the number stored."""
        path = self.database()
        if not path:
            return None, 0
        before = self.stored_rows(path)
        self.control.ask("stall %d on" % DEMO)
        self.control.send(["chat %d %d %s" % (LISI, DEMO, line) for line in lines])
        for _ in lines:
            self.control.answer()
        self.control.send(["stall %d off" % DEMO])
        start = time.monotonic()
        self.control.answer()
        stored = 0
        while time.monotonic() < deadline:
            stored = self.stored_rows(path) - before
            if stored >= len(lines):
                return time.monotonic() - start, stored
            time.sleep(0.01)
        return None, stored
