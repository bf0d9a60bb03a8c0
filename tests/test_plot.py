#!/usr/bin/python3
"""scripts/plot-sweep on real sweeps: a PNG of the right size per panel layout, every input
form, and one-line errors with status 2.

usage: test_plot.py SWEEP_BIN PLOT_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

SWEEP, PLOT = sys.argv[1:3]
passed = failed = 0


def check(ok, what):
    global passed, failed
    passed += bool(ok)
    failed += not ok
    if not ok:
        print("FAILED:", what)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return int.from_bytes(head[16:20], "big"), int.from_bytes(head[20:24], "big")


with tempfile.TemporaryDirectory() as d:
    grid = os.path.join(d, "grid.jsonl")
    with open(grid, "w") as f:
        subprocess.run([SWEEP, "--x", "-20:20:10", "--z", "-20:20:10", "--hands", "3,4",
                        "--works", "sphere,cuboid", "--cone-edges", "4"], stdout=f, check=True)
    rnd = os.path.join(d, "random.csv")
    with open(rnd, "w") as f:
        subprocess.run([SWEEP, "--random", "200", "--x", "-20:20", "--rz", "-45:45",
                        "--hands", "1", "--works", "cylinder", "--no-quality", "--format", "csv"],
                       stdout=f, check=True)
    runs = [
        ("grid, two works by two hands", [grid, "--x", "x", "--y", "z", "--value", "epsilon"]),
        ("one work", [grid, "--x", "x", "--y", "z", "--value", "force_closure", "--work", "cuboid"]),
        ("a step's code", [grid, "--x", "z", "--y", "x", "--value", "sol4", "--agg", "max"]),
        ("random poses from CSV, binned", [rnd, "--x", "x", "--y", "rz", "--value", "contacts",
                                           "--bins", "8"]),
    ]
    sizes = {}
    for name, args in runs:
        out = os.path.join(d, "out.png")
        r = subprocess.run([PLOT] + args[:1] + [out] + args[1:], capture_output=True, text=True)
        check(r.returncode == 0, f"{name}: {r.stderr}")
        sizes[name] = png_size(out) if r.returncode == 0 else None
        check(sizes[name] is not None, f"{name}: a PNG")
        os.remove(out) if os.path.exists(out) else None
    w2, h2 = sizes["grid, two works by two hands"]
    w1, h1 = sizes["one work"]
    check(h2 > h1 * 1.5 and abs(w2 - w1) < 5, "two works give two rows of panels")

    bad = [
        ("unknown column", [grid, "--x", "x", "--y", "z", "--value", "nothing"]),
        ("step out of range", [grid, "--x", "x", "--y", "z", "--value", "sol7"]),
        ("missing file", [os.path.join(d, "none.jsonl"), "--x", "x", "--y", "z", "--value",
                          "epsilon"]),
        ("work not in the sweep", [rnd, "--x", "x", "--y", "rz", "--value", "contacts",
                                   "--work", "cone"]),
    ]
    for name, args in bad:
        out = os.path.join(d, "bad.png")
        r = subprocess.run([PLOT] + args[:1] + [out] + args[1:], capture_output=True, text=True)
        check(r.returncode == 2, f"{name}: status {r.returncode}")
        check(r.stderr.count("\n") == 1 and r.stderr.startswith("plot-sweep: "),
              f"{name}: one line: {r.stderr!r}")
        check(not os.path.exists(out), f"{name}: nothing written")

print(f"{passed} passed, {failed} failed")
sys.exit(1 if failed else 0)
