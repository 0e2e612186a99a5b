#!/usr/bin/env python3
"""Runs Qt's moc through a cache shared by every build tree of the machine, as ccache does for
the compiler: moc reads the whole include tree of each header and takes about a second per
header, and a clean build runs it for every header that declares a QObject.

    moc-cache.py MOC SOURCE_DIR BUILD_DIR -- MOC_ARGUMENTS...

An entry is keyed by moc itself, its arguments (paths of the checkout and of the build tree
written relative to them) and the header's text. It keeps the output and the list of files moc
read (its dependency file); it serves only while each of those files is unchanged: project
files by their text, the others (Qt, the C++ library) by size and time. Anything the cache
cannot follow (no output file, no dependency file, a failing moc) runs moc as it is.
The cache lies in $TAVIMO_MOC_CACHE_DIR or ~/.cache/tavimo-moc; entries unused for 30 days go.
"""
import hashlib
import json
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

KEEP_DAYS = 30


def main():
    moc, source, build = (os.path.realpath(p) for p in sys.argv[1:4])
    assert sys.argv[4] == "--"
    args = sys.argv[5:]
    call = Call(moc, source, build, args)
    if not call.cacheable():
        os.execv(moc, [moc] + args)
    root = os.environ.get("TAVIMO_MOC_CACHE_DIR") or os.path.join(os.path.expanduser("~"), ".cache",
                                                                   "tavimo-moc")
    entry = os.path.join(root, call.key[:2], call.key)
    if call.serve(entry):
        return 0
    result = subprocess.run([moc] + args)
    if result.returncode == 0:
        call.store(entry)
        if random.random() < 0.01:
            prune(root)
    return result.returncode


class Call:
    def __init__(self, moc, source, build, args):
        self.moc, self.source, self.build, self.args = moc, source, build, args
        self.output = self.depfile = self.input = None
        skip = False
        for i, arg in enumerate(args):
            if skip:
                skip = False
                continue
            if arg in ("-o", "--include", "--dep-file-path", "--dep-file-rule-name", "-I", "-D", "-U",
                       "-M", "-f", "-b", "-p", "--output-json", "--collect-json"):
                skip = True
                if arg == "-o" and i + 1 < len(args):
                    self.output = os.path.abspath(args[i + 1])
                if arg == "--dep-file-path" and i + 1 < len(args):
                    self.depfile = os.path.abspath(args[i + 1])
            elif not arg.startswith("-") and os.path.isfile(arg):
                self.input = os.path.abspath(arg)
        if self.output and "--output-dep-file" in args and not self.depfile:
            self.depfile = self.output + ".d"
        if "--output-dep-file" not in args:
            self.depfile = None

    def cacheable(self):
        if not (self.output and self.depfile and self.input):
            return False
        self.key = self.make_key()
        return True

    # Paths of the checkout and of the build tree, written relative to them.
    def relative(self, text):
        roots = sorted([(self.build, "@BUILD@"), (self.source, "@SOURCE@")], key=lambda r: -len(r[0]))
        for path, mark in roots:
            text = text.replace(path + "/", mark + "/")
        return text

    def absolute(self, text):
        return text.replace("@BUILD@/", self.build + "/").replace("@SOURCE@/", self.source + "/")

    def make_key(self):
        h = hashlib.sha256(b"tavimo-moc-cache 1\0")
        st = os.stat(self.moc)
        h.update(f"{self.moc}\0{st.st_size}\0{st.st_mtime_ns}\0".encode())
        for arg in self.args:
            h.update(self.relative(arg).encode() + b"\0")
        # The output names the header by its path from the output's folder.
        h.update(os.path.relpath(self.input, os.path.dirname(self.output)).encode() + b"\0")
        with open(self.input, "rb") as f:
            h.update(f.read())
        return h.hexdigest()

    def fingerprint(self, path):
        try:
            if path.startswith(self.source + "/") or path.startswith(self.build + "/"):
                with open(path, "rb") as f:
                    return hashlib.sha256(f.read()).hexdigest()
            st = os.stat(path)
            return f"{st.st_size}:{st.st_mtime_ns}"
        except OSError:
            return None

    def serve(self, entry):
        try:
            with open(os.path.join(entry, "files.json")) as f:
                files = json.load(f)
            for path, print_ in files:
                if self.fingerprint(self.absolute(path)) != print_:
                    return False
            with open(os.path.join(entry, "depfile")) as f:
                depfile = self.absolute(f.read())
            copy_into(os.path.join(entry, "output"), self.output)
            write_into(self.depfile, depfile.encode())
            os.utime(entry)
            return True
        except (OSError, ValueError):
            return False

    def store(self, entry):
        try:
            with open(self.depfile) as f:
                depfile = f.read()
            files = []
            for path in dependencies(depfile):
                print_ = self.fingerprint(path)
                if print_ is None:
                    return
                files.append([self.relative(path), print_])
            os.makedirs(os.path.dirname(entry), exist_ok=True)
            staging = tempfile.mkdtemp(dir=os.path.dirname(entry))
            shutil.copyfile(self.output, os.path.join(staging, "output"))
            with open(os.path.join(staging, "depfile"), "w") as f:
                f.write(self.relative(depfile))
            with open(os.path.join(staging, "files.json"), "w") as f:
                json.dump(files, f)
            shutil.rmtree(entry, ignore_errors=True)
            try:
                os.rename(staging, entry)
            except OSError:
                shutil.rmtree(staging, ignore_errors=True)
        except OSError:
            pass


# The files a make-style dependency file names after its rule's target.
def dependencies(text):
    body = text.replace("\\\n", " ")
    body = body.split(": ", 1)[1] if ": " in body else ""
    paths, current, escaped = [], "", False
    for ch in body:
        if escaped:
            current += ch
            escaped = False
        elif ch == "\\":
            escaped = True
        elif ch.isspace():
            if current:
                paths.append(current)
            current = ""
        else:
            current += ch
    if current:
        paths.append(current)
    return paths


def copy_into(source, target):
    with open(source, "rb") as f:
        write_into(target, f.read())


def write_into(target, data):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    fd, temp = tempfile.mkstemp(dir=os.path.dirname(target))
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.replace(temp, target)


def prune(root):
    limit = time.time() - KEEP_DAYS * 86400
    for bucket in os.scandir(root):
        if bucket.is_dir():
            for entry in os.scandir(bucket.path):
                try:
                    if entry.stat().st_mtime < limit:
                        shutil.rmtree(entry.path, ignore_errors=True)
                except OSError:
                    pass


if __name__ == "__main__":
    sys.exit(main())
