"""Shared helpers: the command-line tools of the same build, run as a user runs them."""

import json
import os
import subprocess

import pytest

BIN_DIR = os.environ.get(
    "GRASPSIM_BIN_DIR",
    os.path.join(os.path.dirname(__file__), "..", "..", "build"),
)


def tool(name):
    path = os.path.join(BIN_DIR, name)
    if not os.path.exists(path):
        pytest.fail(f"{path} is missing: build the tree first")
    return path


def run_tool(name, *args, check=True):
    p = subprocess.run([tool(name), *args], capture_output=True, text=True,
                       stdin=subprocess.DEVNULL, timeout=120)
    if check and p.returncode != 0:
        raise AssertionError(f"{name} {' '.join(args)}: status {p.returncode}: {p.stderr}")
    return p


def batch_json(keys, *options):
    """The batch tool's JSON document after replaying keys (its --keys syntax)."""
    return json.loads(run_tool("graspsim-batch", "--json", "--quiet", "--keys", keys,
                               *options).stdout)


def tool_keys(keys):
    """The --keys form of raw keystrokes: ESC as \\e, a backslash doubled."""
    return keys.replace("\\", "\\\\").replace("\x1b", "\\e")
