#!/usr/bin/python3
"""scripts/plot-sweep on real sweeps: a PNG of the right size per panel layout, every input
form, the output under exactly its name, and one-line errors with status 2.

usage: test_plot.py SWEEP_BIN PLOT_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

from checks import check, finish

SWEEP, PLOT = sys.argv[1:3]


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
    # Exactly the name given: no extension is PNG, another extension its own format.
    for name, want in (("plain", b"\x89PNG"), ("map.pdf", b"%PDF"), ("map.svg", b"<?xml")):
        out = os.path.join(d, name)
        r = subprocess.run([PLOT, grid, out, "--x", "x", "--y", "z", "--value", "epsilon"],
                           capture_output=True, text=True)
        head = b""
        if os.path.exists(out):
            with open(out, "rb") as f:
                head = f.read(len(want))
        check(head == want, f"{name}: written as {want!r}: {r.stderr}")
        check(sorted(os.listdir(d)) == sorted(["grid.jsonl", "random.csv", name]),
              f"{name}: only that file: {os.listdir(d)}")
        os.remove(out) if os.path.exists(out) else None
    r = subprocess.run([PLOT, "--version"], capture_output=True, text=True)
    check(r.returncode == 0 and r.stdout.startswith("plot-sweep ") and
          r.stdout.split()[1][0].isdigit(), f"--version: {r.stdout!r}")

    w2, h2 = sizes["grid, two works by two hands"]
    w1, h1 = sizes["one work"]
    check(h2 > h1 * 1.5 and abs(w2 - w1) < 5, "two works give two rows of panels")

    bad = [
        ("unknown column", [grid, "--x", "x", "--y", "z", "--value", "nothing"]),
        ("text column", [grid, "--x", "x", "--y", "z", "--value", "work"]),
        ("text column in CSV", [rnd, "--x", "x", "--y", "rz", "--value", "work"]),
        ("a list", [grid, "--x", "x", "--y", "sol", "--value", "epsilon"]),
        ("unknown format", [grid, "--x", "x", "--y", "z", "--value", "epsilon"], "bad.txt"),
        ("write error", [grid, "--x", "x", "--y", "z", "--value", "epsilon"], "/dev/full"),
        ("no such folder", [grid, "--x", "x", "--y", "z", "--value", "epsilon"],
         os.path.join("none", "bad.png")),
        ("step out of range", [grid, "--x", "x", "--y", "z", "--value", "sol7"]),
        ("missing file", [os.path.join(d, "none.jsonl"), "--x", "x", "--y", "z", "--value",
                          "epsilon"]),
        ("work not in the sweep", [rnd, "--x", "x", "--y", "rz", "--value", "contacts",
                                   "--work", "cone"]),
    ]
    for name, args, *to in bad:
        out = os.path.join(d, *(to or ["bad.png"]))
        r = subprocess.run([PLOT] + args[:1] + [out] + args[1:], capture_output=True, text=True)
        check(r.returncode == 2, f"{name}: status {r.returncode}")
        check(r.stderr.count("\n") == 1 and r.stderr.startswith("plot-sweep: "),
              f"{name}: one line: {r.stderr!r}")
        check(not os.path.exists(out) or out == "/dev/full", f"{name}: nothing written")
        check(sorted(os.listdir(d)) == ["grid.jsonl", "random.csv"], f"{name}: no other file")

finish()
