"""What /proc tells of one process: its proportional memory, its CPU time and its threads'
wake-ups (voluntary context switches: a thread slept and was woken), and whether it is busy."""

import os
import time

TICK = os.sysconf("SC_CLK_TCK")


def _read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def pss_kib(pid):
    for line in _read("/proc/%d/smaps_rollup" % pid).splitlines():
        if line.startswith("Pss:"):
            return int(line.split()[1])
    return None


def _stat_fields(text):
    # The fields after the command name, which may hold spaces and parentheses.
    return text[text.rfind(")") + 2 :].split()


def cpu_seconds(pid):
    fields = _stat_fields(_read("/proc/%d/stat" % pid))
    if len(fields) < 13:
        return None
    return (int(fields[11]) + int(fields[12])) / TICK  # utime + stime of all threads


def cpu_ns(pid):
    """Time on a CPU of all the process's threads, in nanoseconds (the first field of each thread's
    schedstat: finer than the clock ticks of /proc/PID/stat, which count 10 ms at a time)."""
    total = 0
    for tid in _tasks(pid):
        fields = _read("/proc/%d/task/%s/schedstat" % (pid, tid)).split()
        if fields:
            total += int(fields[0])
    return total


def _tasks(pid):
    try:
        return os.listdir("/proc/%d/task" % pid)
    except OSError:
        return []


def any_thread_running(pid):
    for tid in _tasks(pid):
        fields = _stat_fields(_read("/proc/%d/task/%s/stat" % (pid, tid)))
        if fields and fields[0] == "R":
            return True
    return False


def switches(pid):
    """{thread name: voluntary context switches}, threads of one name summed; the main thread is "main"."""
    out = {}
    for tid in _tasks(pid):
        base = "/proc/%d/task/%s/" % (pid, tid)
        name = "main" if tid == str(pid) else _read(base + "comm").strip() or "?"
        for line in _read(base + "status").splitlines():
            if line.startswith("voluntary_ctxt_switches:"):
                out[name] = out.get(name, 0) + int(line.split()[1])
    return out


def wait_quiet(pid, deadline, window=1.0, busy_share=0.03, step=0.1):
    """Monotonic time at which the process has been quiet for `window` seconds: under `busy_share` of
    a core and no thread seen running or waiting for a core. On a loaded machine a starved process
    earns no CPU time, so the runnable state counts as busy too. None at the deadline."""
    samples = []  # (time, cpu, running)
    while time.monotonic() < deadline:
        now, cpu = time.monotonic(), cpu_seconds(pid)
        if cpu is None:
            return None
        samples.append((now, cpu, any_thread_running(pid)))
        while len(samples) > 1 and samples[1][0] <= now - window:
            samples.pop(0)
        first = samples[0]
        if (
            now - first[0] >= window
            and not any(running for _, _, running in samples)
            and cpu - first[1] <= busy_share * (now - first[0])
        ):
            return first[0]
        time.sleep(step)
    return None


class Rest:
    """CPU share and wake-ups of a process between start() and stop()."""

    def start(self, pid):
        self.pid = pid
        self.t0, self.cpu0, self.sw0 = time.monotonic(), cpu_ns(pid), switches(pid)

    def stop(self):
        seconds = time.monotonic() - self.t0
        cpu = (cpu_ns(self.pid) - self.cpu0) / 1e9
        sw1 = switches(self.pid)
        per_thread = {name: (n - self.sw0.get(name, 0)) / seconds for name, n in sw1.items()}
        return {
            "seconds": seconds,
            "cpu_percent": 100.0 * cpu / seconds,
            "wakeups": sum(per_thread.values()),
            "threads": {k: v for k, v in sorted(per_thread.items(), key=lambda kv: -kv[1]) if v >= 0.05},
        }
