"""Shared helpers: the command-line tools of the same build, run as a user runs them."""

import json
import os
import subprocess

import pytest

BIN_DIR = os.environ.get(
    "GRASPSIM_BIN_DIR",
    os.path.join(os.path.dirname(__file__), "..", "..", "build"),
)


def window_built():
    """Whether the window program was built (it is not with GRASPSIM_GUI=OFF)."""
    return os.path.exists(os.path.join(BIN_DIR, "graspsim"))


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
    """The batch tool's JSON document after replaying keys (its --keys syntax; None: no
    keys)."""
    key_args = [] if keys is None else ["--keys", keys]
    return json.loads(run_tool("graspsim-batch", "--json", "--quiet", *key_args,
                               *options).stdout)


def tool_keys(keys):
    """The --keys form of raw keystrokes: ESC as \\e, a backslash doubled."""
    return keys.replace("\\", "\\\\").replace("\x1b", "\\e")


def size_arg(size):
    """The tools' --size text of a number or a sequence of numbers."""
    return ",".join(repr(float(v)) for v in (size if isinstance(size, (tuple, list)) else [size]))


def batch_scene_json(hand=None, work=None, pose=None, init=None, quality=False, mu=None,
                     cone_edges=None, size=None):
    """The batch tool's document of one whole grasp, the scene given by its options."""
    args = ["--grasp"]
    if size is not None:
        args += ["--size", size_arg(size)]
    if hand is not None:
        args += ["--hand", str(hand)]
    if work is not None:
        args += ["--work", str(work)]
    if pose is not None:
        args += ["--pose", ",".join(repr(float(v)) for v in pose)]
    if init is not None:
        args += ["--init", ",".join(repr(float(v)) for v in init)]
    if quality:
        args += ["--quality"]
        if mu is not None:
            args += ["--mu", repr(mu)]
        if cone_edges is not None:
            args += ["--cone-edges", str(cone_edges)]
    return batch_json(None, *args)


def tool_message(name, *args):
    """The one-line message of a tool for bad arguments, without its name; checks status 2."""
    p = run_tool(name, *args, check=False)
    assert p.returncode == 2, (args, p.returncode, p.stderr)
    prefix = name + ": "
    assert p.stderr.startswith(prefix) and p.stderr.count("\n") == 1, p.stderr
    return p.stderr[len(prefix):-1]


def python_message(tool_msg):
    """A tool's message as Python words it: "--cone-edges: ..." becomes "cone_edges: ..."."""
    assert tool_msg.startswith("--"), tool_msg
    name, rest = tool_msg[2:].split(":", 1)
    return name.replace("-", "_") + ":" + rest


def sweep_tool_columns(*args):
    """The sweep tool's CSV rows as columns, typed as graspsim.sweep types them (frame=False):
    an empty field is NaN, -1, False, '' or None by the column's kind."""
    import csv
    import io

    import numpy as np

    text = run_tool("graspsim-sweep", "--format", "csv", *args).stdout
    rows = list(csv.reader(io.StringIO(text)))
    header, body = rows[0], rows[1:]
    cols = {}
    for i, name in enumerate(header):
        fields = [r[i] for r in body]
        cols[name] = fields
    return cols


def typed_like(fields, like):
    """The tool's CSV fields of one column in the dtype of graspsim's column `like`."""
    import numpy as np

    kind = like.dtype.kind
    if kind == "f":
        return np.array([float(f) if f else np.nan for f in fields])
    if kind == "b":
        assert all(f in ("true", "false", "") for f in fields)
        return np.array([f == "true" for f in fields])
    if kind in "iu":
        if set(fields) & {"true", "false"}:  # force_closure: 1, 0, -1 (undecided)
            return np.array([{"true": 1, "false": 0, "": -1}[f] for f in fields], like.dtype)
        return np.array([int(f) if f else -1 for f in fields], like.dtype)
    if kind == "U":
        return np.array(fields, dtype=like.dtype)
    return np.array([f if f else None for f in fields], dtype=object)


def assert_same_columns(a, b):
    """Two dicts of columns are the same, NaN equal to NaN, dtypes included."""
    import numpy as np

    assert list(a) == list(b)
    for name in a:
        x, y = np.asarray(a[name]), np.asarray(b[name])
        assert x.dtype == y.dtype, (name, x.dtype, y.dtype)
        if x.dtype.kind == "f":
            np.testing.assert_array_equal(x, y, err_msg=name)
        else:
            assert x.tolist() == y.tolist(), name
