#!/usr/bin/env python3
"""The peer comparison, side by side in one run: our client against pidgin and psi, each signed in
under one Xvfb with a 10 000-contact list, one after the other. Run by compare.sh, which installs
what it needs; see README.md beside this file for the measures and their limits."""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import ours
import peers
import procstat
import prosody_setup
import xmpp

REPO = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))


def log(*words):
    print("[%s]" % time.strftime("%H:%M:%S"), *words, file=sys.stderr, flush=True)


def free_port():
    import socket

    s = socket.socket()
    s.bind(("127.0.0.1", 0))
    port = s.getsockname()[1]
    s.close()
    return port


def start_xvfb():
    read, write = os.pipe()
    proc = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write), "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
        pass_fds=(write,),
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    os.close(write)
    number = b""
    while not number.endswith(b"\n"):
        chunk = os.read(read, 16)
        if not chunk:
            raise RuntimeError("Xvfb did not start")
        number += chunk
    os.close(read)
    return proc, ":" + number.decode().strip()


def stop(proc, seconds=10):
    if proc.poll() is None:
        proc.terminate()
        try:
            proc.wait(seconds)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


class Run:
    """One client measured: start to the shown list, settled, memory, at rest, burst."""

    def __init__(self, args, display, work):
        self.args, self.display, self.work = args, display, work

    def measure(self, client, run_index):
        args = self.args
        result = {"name": client.name}
        sender = None
        if isinstance(client, peers.Peer):
            client.write_settings()
            sender = xmpp.Client("127.0.0.1", args.xmpp_port, "sender", prosody_setup.DOMAIN, prosody_setup.PASSWORD,
                                 "burst%d" % run_index)
            sender.sign_in()
            sender.send_presence()
        out = open(os.path.join(client.home, "client.log"), "w")
        proc = None
        try:
            if not sender:
                client.start_servers()
                client.write_settings()
            t0 = time.monotonic()
            proc = subprocess.Popen(client.command(), env=client.env(self.display), stdout=out,
                                    stderr=subprocess.STDOUT, cwd=client.home)
            deadline = t0 + args.timeout
            if sender:
                ready = sender.wait_available(client.full_jid(), deadline)
            else:
                ready = client.wait_ready(deadline)
            if ready is None:
                result["error"] = "never signed in within %d s" % args.timeout
                return result
            result["ready"] = ready - t0
            quiet = procstat.wait_quiet(proc.pid, deadline)
            result["settled"] = (quiet - t0) if quiet else None
            if sender:
                result["ping"] = sender.ping(client.full_jid(), args.timeout)
            log(client.name, "ready %.2f s, settled %s s" % (result["ready"], result["settled"]))
            time.sleep(args.settle)
            if args.screenshots:
                shot = os.path.join(self.work, "%s-%d.xwd" % (client.name, run_index + 1))
                with open(shot, "wb") as f:
                    subprocess.run(["xwd", "-root", "-silent", "-display", self.display], stdout=f)
            result["pss_mib"] = procstat.pss_kib(proc.pid) / 1024.0
            rest = procstat.Rest()
            rest.start(proc.pid)
            time.sleep(args.rest)
            result["rest"] = rest.stop()
            log(client.name, "at rest: %.2f %% CPU, %.1f wake-ups/s %s" % (
                result["rest"]["cpu_percent"], result["rest"]["wakeups"], result["rest"]["threads"]))
            lines = ["burst line %04d end" % i for i in range(args.burst)]
            burst_deadline = time.monotonic() + args.timeout
            if sender:
                marker = lines[-1].encode()
                start = time.monotonic()
                sender.send_burst(client.full_jid(), lines)
                seconds = None
                while time.monotonic() < burst_deadline:
                    if marker in client.stored_text():
                        seconds = time.monotonic() - start
                        break
                    time.sleep(0.01)
                stored = client.stored_text().count(b"burst line ")
            else:
                seconds, stored = client.burst(lines, burst_deadline)
            result["burst"] = seconds
            result["burst_stored"] = stored
            log(client.name, "burst: %s s, %d lines stored" % (seconds, stored))
            result["pss_after_mib"] = procstat.pss_kib(proc.pid) / 1024.0
            return result
        finally:
            if proc and proc.poll() is not None:
                result.setdefault("error", "exited with %s (see %s)" % (proc.returncode, out.name))
            if proc:
                stop(proc)
            out.close()
            if sender:
                sender.close()
            else:
                client.stop_servers()


def summary(values):
    values = [v for v in values if v is not None]
    if not values:
        return None, None
    return min(values), statistics.median(values)


def verdict(goal, medians):
    """": met" / ": missed" for a goal our median can be held to in this run."""
    ours_value = medians.get("tavimo")
    if ours_value is None:
        return ""
    if not goal.startswith("<= "):
        return ""
    try:
        limit = float(goal[3:])
    except ValueError:
        limit = medians.get(goal[3:])
    if limit is None:
        return ""
    return ": met" if ours_value <= limit else ": missed"


def table(results, clients, runs):
    rows = [
        ("(a) start to list announced, s", lambda r: r.get("ready"), "-"),
        ("(a) start to settled (CPU quiet), s", lambda r: r.get("settled"), "-"),
        ("(b) PSS after settling, MiB", lambda r: r.get("pss_mib"), "-"),
        ("(b) PSS after the burst, MiB", lambda r: r.get("pss_after_mib"), "-"),
        ("(c) burst to stored, s", lambda r: r.get("burst"), "<= pidgin"),
        ("(d) at rest CPU, % of a core", lambda r: r.get("rest", {}).get("cpu_percent"), "<= pidgin"),
        ("(d) at rest wake-ups per s", lambda r: r.get("rest", {}).get("wakeups"), "<= 2"),
    ]
    names = [c for c in clients]
    width = 38
    cell = 20
    head = "%-*s" % (width, "measure (min/median of %d)" % runs if runs > 1 else "measure")
    for n in names:
        head += "%*s" % (cell, n)
    others = [n for n in names if n != "tavimo"]
    if "tavimo" in names:
        for n in others:
            head += "%*s" % (cell - 4, "tavimo/" + n)
    head += "  goal"
    out = [head, "-" * len(head)]
    for label, get, goal in rows:
        line = "%-*s" % (width, label)
        medians = {}
        for n in names:
            lo, med = summary([get(r) for r in results[n]])
            medians[n] = med
            if med is None:
                text = "n/a"
            elif runs > 1:
                text = "%.3g/%.3g" % (lo, med)
            else:
                text = "%.3g" % med
            line += "%*s" % (cell, text)
        if "tavimo" in names:
            for n in others:
                a, b = medians.get("tavimo"), medians.get(n)
                line += "%*s" % (cell - 4, "%.3gx" % (a / b) if a is not None and b else "n/a")
        line += "  " + goal + verdict(goal, medians)
        out.append(line)
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--build-dir", default=os.path.join(REPO, "build"))
    parser.add_argument("--clients", default="tavimo,pidgin,psi")
    parser.add_argument("--contacts", type=int, default=10000)
    parser.add_argument("--groups", type=int, default=70)
    parser.add_argument("--burst", type=int, default=1000)
    parser.add_argument("--rest", type=float, default=30.0, help="seconds at rest")
    parser.add_argument("--settle", type=float, default=5.0, help="seconds after settling before measuring")
    parser.add_argument("--runs", type=int, default=1)
    parser.add_argument("--timeout", type=float, default=600.0, help="seconds for each step of a client")
    parser.add_argument("--work", help="folder for the homes and the server (default: a temporary one)")
    parser.add_argument("--keep", action="store_true", help="keep the work folder")
    parser.add_argument("--screenshots", action="store_true",
                        help="the screen of each settled client as NAME-RUN.xwd in the work folder")
    args = parser.parse_args()
    args.build_dir = os.path.abspath(args.build_dir)

    clients = [c.strip() for c in args.clients.split(",") if c.strip()]
    work = args.work or tempfile.mkdtemp(prefix="peer-bench-")
    os.makedirs(work, exist_ok=True)
    started = []
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    try:
        xvfb, display = start_xvfb()
        started.append(xvfb)
        log("Xvfb on", display, "work folder", work)
        if any(c != "tavimo" for c in clients):
            folder = os.path.join(work, "prosody")
            args.xmpp_port = free_port()
            config = prosody_setup.write_config(folder, args.xmpp_port)
            prosody_setup.write_storage(folder, args.contacts, args.groups)
            server = subprocess.Popen(["prosody", "--config", config, "-F"], stdout=subprocess.DEVNULL,
                                      stderr=subprocess.DEVNULL)
            started.append(server)
            deadline = time.monotonic() + 30
            while True:
                try:
                    probe = xmpp.Client("127.0.0.1", args.xmpp_port, "sender", prosody_setup.DOMAIN,
                                        prosody_setup.PASSWORD, "probe")
                    probe.sign_in()
                    probe.close()
                    break
                except (OSError, xmpp.XmppError):
                    if time.monotonic() > deadline:
                        raise RuntimeError("prosody did not start (see %s)" % folder)
                    time.sleep(0.2)
            log("prosody on 127.0.0.1:%d with %d contacts" % (args.xmpp_port, args.contacts))
        results = {c: [] for c in clients}
        loads = []
        runner = Run(args, display, work)
        for i in range(args.runs):
            for name in clients:
                home = os.path.join(work, "%s-%d" % (name, i))
                if os.path.exists(home):
                    shutil.rmtree(home)
                if name == "tavimo":
                    client = ours.Tavimo(REPO, args.build_dir, home, args.contacts, args.groups)
                elif name == "pidgin":
                    client = peers.Pidgin(home, args.xmpp_port)
                elif name == "psi":
                    client = peers.Psi(home, args.xmpp_port)
                else:
                    raise SystemExit("unknown client " + name)
                loads.append(os.getloadavg()[0])
                log("run %d: %s" % (i + 1, name))
                try:
                    result = runner.measure(client, i)
                except (OSError, RuntimeError, xmpp.XmppError, subprocess.SubprocessError) as e:
                    result = {"name": name, "error": "%s: %s" % (type(e).__name__, e)}
                if "error" in result:
                    log(name, "error:", result["error"])
                results[name].append(result)
        print()
        print(table(results, clients, args.runs))
        print()
        print("load (1 min) at each client's start: %s" % " ".join("%.1f" % l for l in loads))
        for name in clients:
            for i, r in enumerate(results[name]):
                extra = []
                if r.get("ping") is not None:
                    extra.append("ping after settling %.3f s" % r["ping"])
                if "burst_stored" in r:
                    extra.append("%d of %d burst lines stored" % (r["burst_stored"], args.burst))
                if r.get("rest"):
                    extra.append("wake-ups by thread %s" % ", ".join(
                        "%s %.1f" % kv for kv in r["rest"]["threads"].items()))
                if r.get("error"):
                    extra.append("error: " + r["error"])
                print("%s run %d: %s" % (name, i + 1, "; ".join(extra)))
    finally:
        for proc in reversed(started):
            stop(proc)
        if not args.keep and not args.work:
            shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
