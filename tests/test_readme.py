#!/usr/bin/python3
"""The README's commands on this build: every command line of its examples that starts with
build/, scripts/ or PYTHONPATH=build/python runs with status 0 in a scratch folder laid out
like the source tree (build/ is this build, docs/ an empty folder, so no picture of the tree
is overwritten); where the README shows a command after "$ " with its output, the output is
the one shown. The cuboid example grasps.

usage: test_readme.py SOURCE_DIR BUILD_DIR
"""
import os
import re
import subprocess
import sys
import tempfile

from checks import check, finish

SOURCE, BUILD = (os.path.abspath(p) for p in sys.argv[1:3])


def examples(text):
    """(command, shown output or None) of every runnable line in the code blocks."""
    found = []
    for block in re.findall(r"^```[a-z]*\n(.*?)^```", text, re.M | re.S):
        lines = block.splitlines()
        for i, line in enumerate(lines):
            shown = None
            if line.startswith("$ "):
                line = line[2:]
                rest = lines[i + 1:]
                end = next((k for k, r in enumerate(rest) if r.startswith("$ ")), len(rest))
                shown = "\n".join(rest[:end]) + "\n"
            if re.match(r"(build/|scripts/|PYTHONPATH=build/python )", line):
                found.append((re.sub(r"\s+#.*$", "", line), shown))
    return found


with open(os.path.join(SOURCE, "README.md")) as f:
    runs = examples(f.read())
check(len(runs) >= 10, f"the README's examples were found: {len(runs)}")
has_module = os.path.isdir(os.path.join(BUILD, "python", "graspsim"))
has_window = os.path.exists(os.path.join(BUILD, "graspsim"))  # not in a build without the GUI

with tempfile.TemporaryDirectory() as d:
    os.symlink(BUILD, os.path.join(d, "build"))
    for sub in ("scripts", "examples"):
        os.symlink(os.path.join(SOURCE, sub), os.path.join(d, sub))
    os.mkdir(os.path.join(d, "docs"))
    with open(os.path.join(d, "my.keys"), "w") as f:
        f.write("W1Assssss")
    # python3 is this interpreter, the one the module was built for.
    env = dict(os.environ, MPLCONFIGDIR=os.path.join(d, "mpl"), PYTHONDONTWRITEBYTECODE="1",
               PATH=os.path.dirname(sys.executable) + os.pathsep + os.environ["PATH"])
    for cmd, shown in runs:
        if "build/python" in cmd and not has_module:
            continue
        if cmd.startswith("scripts/snapshot") and not has_window:
            continue
        r = subprocess.run(["bash", "-o", "pipefail", "-c", cmd], cwd=d, env=env,
                           capture_output=True, text=True, timeout=300)
        check(r.returncode == 0, f"{cmd}: status {r.returncode}: {r.stderr}")
        if shown is not None:
            check(r.stdout == shown, f"{cmd}: printed\n{r.stdout}instead of\n{shown}")
        if "--work cuboid" in cmd and "--grasp" in cmd:
            check("contacts 6\n" in r.stdout and "force closure yes" in r.stdout,
                  f"{cmd}: the cuboid is held:\n{r.stdout}")

finish()
