#!/usr/bin/python3
"""scripts/plot-plan on real traces of the plan tool: a PNG, and one-line errors with
status 2.

usage: test_plot_plan.py PLAN_BIN PLOT_SCRIPT
"""
import os
import subprocess
import sys
import tempfile

from checks import check, finish

PLAN, PLOT = sys.argv[1:3]


with tempfile.TemporaryDirectory() as d:
    traces = []
    for method in ("rounds", "random"):
        t = os.path.join(d, method + ".tsv")
        subprocess.run([PLAN, "--work", "sphere", "--x", "-20:20", "--z", "-20:20",
                        "--evaluations", "300", "--starts", "3", "--cone-edges", "4",
                        "--method", method, "--trace", t], stdout=subprocess.DEVNULL,
                       check=True)
        traces.append(t)
    out = os.path.join(d, "plan.png")
    r = subprocess.run([PLOT, *traces, out, "--reference", "0.25", "--title", "sphere"],
                       capture_output=True, text=True)
    check(r.returncode == 0, f"plot: {r.stderr}")
    with open(out, "rb") as f:
        check(f.read(8) == b"\x89PNG\r\n\x1a\n", "a PNG")

    bad = os.path.join(d, "bad.tsv")
    with open(bad, "w") as f:
        f.write("evaluations\tbest\n12\tx\n")
    for args, msg in [([out], "at least one trace"),
                      ([traces[0], os.path.join(d, "p.jpg")], "must end in .png"),
                      ([os.path.join(d, "none.tsv"), out], "none.tsv"),
                      ([bad, out], "bad.tsv:2"),
                      ([traces[0], out, "--label", "a", "--label", "b"], "2 labels for 1")]:
        r = subprocess.run([PLOT, *args], capture_output=True, text=True)
        check(r.returncode == 2, f"{args}: status {r.returncode}")
        check(len(r.stderr.splitlines()) == 1 and msg in r.stderr, f"{args}: {r.stderr!r}")

finish()
