#!/usr/bin/python3
"""scripts/install-deps and the arguments of scripts/snapshot, without installing anything
and without a display: install-deps meets stand-ins of dpkg-query, id and apt-get on PATH.

usage: test_scripts.py SCRIPTS_DIR
"""
import os
import stat
import subprocess
import sys
import tempfile

from checks import check, finish

SCRIPTS = sys.argv[1]


def stub(folder, name, body):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/bash\n" + body + "\n")
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


with tempfile.TemporaryDirectory() as d:
    # install-deps: two of its packages missing, as root or not, with or without
    # GRASPSIM_NO_INSTALL; apt-get only says it was called.
    bin_dir = os.path.join(d, "bin")
    os.mkdir(bin_dir)
    stub(bin_dir, "dpkg-query",
         'case "$*" in *" cmake"|*" libqhull-dev"|*" clang") exit 1;; esac\n'
         "printf 'install ok installed'")
    stub(bin_dir, "apt-get", 'echo "apt-get called: $*"')
    cases = [
        # name, uid, environment, arguments, status, installs
        ("root installs", "0", {}, [], 0, True),
        ("root, GRASPSIM_NO_INSTALL=1", "0", {"GRASPSIM_NO_INSTALL": "1"}, [], 0, False),
        ("not root", "1000", {}, [], 1, False),
        ("an extra package", "0", {}, ["clang"], 0, True),
    ]
    for name, uid, env, args, status, installs in cases:
        stub(bin_dir, "id", f"echo {uid}")
        e = dict(os.environ, PATH=bin_dir + ":" + os.environ["PATH"], **env)
        r = subprocess.run(["bash", os.path.join(SCRIPTS, "install-deps")] + args, env=e,
                           capture_output=True, text=True)
        out = r.stdout + r.stderr
        wanted = "cmake libqhull-dev" + (" clang" if args else "")
        check(r.returncode == status, f"{name}: status {r.returncode}: {out}")
        check(f"missing: {wanted}\n" in r.stdout, f"{name}: the list first: {out!r}")
        check(f"apt-get install -y -qq {wanted}" in out, f"{name}: the command: {out!r}")
        called = r.stdout.find("apt-get called: install")
        check((called >= 0) == installs, f"{name}: apt-get called: {called >= 0}")
        if installs:
            check(r.stdout.find("missing:") < called, f"{name}: list before installing")

    # snapshot: wrong arguments end at once with one line and status 2, before a display
    # is started, and create nothing.
    fake = os.path.join(d, "graspsim")
    stub(d, "graspsim", "exit 0")
    nowhere = os.path.join(d, "none", "deeper")
    bad = [
        ("--keys without a value", ["--keys"]),
        ("--out without a value", ["--keys", "s", "--out"]),
        ("unknown option", ["--colour"]),
        ("--out in a missing folder", ["--out", os.path.join(nowhere, "y.png")]),
        ("--console in a missing folder", ["--console", os.path.join(nowhere, "c.txt")]),
        ("--out is a folder", ["--out", d]),
        ("bad --size", ["--size", "640"]),
        ("bad --timeout", ["--timeout", "soon"]),
    ]
    for name, args in bad:
        r = subprocess.run(["bash", os.path.join(SCRIPTS, "snapshot"), "--bin", fake] + args,
                           capture_output=True, text=True, timeout=30)
        check(r.returncode == 2, f"snapshot {name}: status {r.returncode}: {r.stderr!r}")
        check(r.stderr.startswith("snapshot: ") and r.stderr.count("\n") == 1,
              f"snapshot {name}: one line: {r.stderr!r}")
        check(not os.path.exists(os.path.dirname(nowhere)), f"snapshot {name}: made a folder")

finish()
