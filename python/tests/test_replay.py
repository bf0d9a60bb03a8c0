"""graspsim.replay: the same model as the batch tool, seen from Python."""

import math
import os
import pty
import random
import select
import subprocess
import sys
import threading
import time

import numpy as np
import pytest

import graspsim
from conftest import batch_json, python_message, run_tool, tool_keys, tool_message

DEFAULT_SCENES = [
    ("sphere", "W1Assssss"),
    ("cylinder", "W2Assssss"),
    ("cone", "Assssss"),
    ("cuboid", "W4Assssss"),
]


@pytest.mark.parametrize("name,keys", DEFAULT_SCENES)
def test_default_scenes_equal_the_batch_document(name, keys):
    assert graspsim.replay(keys).document() == batch_json(keys)
    q = graspsim.replay(keys, quality=True).document()
    assert q == batch_json(keys, "--quality"), name


@pytest.mark.parametrize("mu,edges", [(0.25, 8), (0.6, 12), (0.0, 3)])
def test_quality_options_equal_the_tool(mu, edges):
    keys = "Assssss"
    doc = graspsim.replay(keys, quality=True, mu=mu, cone_edges=edges).document()
    assert doc == batch_json(keys, "--quality", "--mu", repr(mu), "--cone-edges", str(edges))


def random_keys(rng):
    """A scene through the mode keys: hand, work, pose moves and turns, initial angles,
    then some steps; now and then the view mode and ESC."""
    keys = "H" + rng.choice("1234") + "W" + rng.choice("1234")
    keys += "M" + "".join(rng.choice("xXyYzZpPqQrR") for _ in range(rng.randrange(40)))
    if rng.random() < 0.3:
        keys += "J" + rng.choice("23") + "".join(rng.choice("pm") for _ in range(rng.randrange(20)))
    keys += "A" + "s" * rng.randrange(8)
    if rng.random() < 0.2:
        keys += "I" + "pq" * rng.randrange(3) + "\x1b" + "ss"
    return keys


def test_random_scenes_equal_the_batch_document():
    rng = random.Random(15)
    for _ in range(40):
        keys = random_keys(rng)
        assert graspsim.replay(keys, quality=True).document() == \
            batch_json(tool_keys(keys), "--quality"), repr(keys)


def test_arrays_carry_the_document():
    r = graspsim.replay("W4Assssss", quality=True)
    d = r.document()
    steps = d["steps"]
    k = len(steps)
    assert k == 6
    for name in ("CPNTA", "NWA", "RC", "NF", "NW", "JM"):
        a = getattr(r, name)
        assert a.shape == (k, 3) and a.dtype == np.float64, name
        np.testing.assert_array_equal(a, [s[name] for s in steps])
    assert r.Efm.shape == (k, 3, 3)
    np.testing.assert_array_equal(r.Efm, [s["Efm"] for s in steps])
    for name in ("n", "m", "sol"):
        np.testing.assert_array_equal(getattr(r, name), [s[name] for s in steps])
    np.testing.assert_array_equal(r.q0, [s["q0"] for s in steps])
    np.testing.assert_array_equal(r.qc, [math.nan if s["qc"] is None else s["qc"] for s in steps])
    for name in ("sgnLT", "sgnCONTDraw", "CShape"):
        assert getattr(r, name) == [s[name] for s in steps], name
    assert [list(p) for p in r.ContPair] == [s["ContPair"] for s in steps]
    np.testing.assert_array_equal(r.qq0, d["qq0"])
    np.testing.assert_array_equal(r.qqf, d["qqf"])
    np.testing.assert_array_equal(r.rwG, d["rwG"])
    np.testing.assert_array_equal(r.EwG, d["EwG"])
    for f, doc_f in zip(r.fingers, d["fingers"]):
        np.testing.assert_array_equal(f, doc_f["J"])
    assert (r.HandType, r.WORK1, r.work) == ("3", "4", "W4")
    assert (r.nFIN, r.mFIN, r.cntCONTACT) == (3, 3, 6)
    assert (r.sgnCAL, r.sgnCALEnd, r.sgnInter0) == ("A", "Y", "Y")
    q = r.quality
    Q = d["quality"]
    assert (q.contacts, q.mu, q.cone_edges, q.force_closure, q.epsilon, q.volume, q.reason) == \
        (Q["contacts"], Q["mu"], Q["cone_edges"], Q["force_closure"], Q["epsilon"], Q["volume"],
         Q["reason"])
    np.testing.assert_array_equal(q.point, d["quality_point"])
    assert q.length == d["quality_length"]


def test_a_step_without_solution_has_nan_for_its_angle():
    rng = random.Random(7)
    for _ in range(200):
        r = graspsim.replay(random_keys(rng))
        none = r.sol == 0
        if none.any():
            assert np.isnan(r.qc[none]).all() and not np.isnan(r.qc[~none]).any()
            return
    pytest.fail("no step without a solution among the random scenes")


def test_results_outlive_the_next_run_and_quality_is_asked_for():
    a = graspsim.replay("W1Assssss")
    cp = a.CPNTA.copy()
    b = graspsim.replay("W4Ass")
    assert a.quality is None
    np.testing.assert_array_equal(a.CPNTA, cp)
    assert a.cntCONTACT == 6 and b.cntCONTACT == 2 and len(b.n) == 2


def test_escape_in_view_mode_ends_the_replay():
    r = graspsim.replay("I\x1bAssssss")
    assert r.ended_by_escape and len(r.n) == 0 and r.sgnCAL == "I"
    assert not graspsim.replay("Assssss").ended_by_escape
    assert graspsim.replay(b"I\x1bss").ended_by_escape  # bytes are keystrokes too


def test_threads_each_run_their_own_model():
    keys = [k for _, k in DEFAULT_SCENES] * 4
    expected = [graspsim.replay(k, quality=True).document() for k in keys]
    got = [None] * len(keys)

    def work(i):
        got[i] = graspsim.replay(keys[i], quality=True).document()

    threads = [threading.Thread(target=work, args=(i,)) for i in range(len(keys))]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert got == expected


# (name, keyword arguments, exception, message, the tool's arguments for the same fault)
BAD = [
    ("mu below 0", dict(mu=-0.1), ValueError, "mu: -0.1 is out of range (0 to 10)",
     ["--quality", "--mu", "-0.1"]),
    ("mu above 10", dict(mu=10.5), ValueError, "mu: 10.5 is out of range (0 to 10)",
     ["--quality", "--mu", "10.5"]),
    ("mu nan", dict(mu=math.nan), ValueError, "mu: nan is out of range (0 to 10)", None),
    ("mu inf", dict(mu=math.inf), ValueError, "mu: inf is out of range (0 to 10)", None),
    ("2 cone edges", dict(cone_edges=2), ValueError, "cone_edges: 2 is out of range (3 to 64)",
     ["--quality", "--cone-edges", "2"]),
    ("65 cone edges", dict(cone_edges=65), ValueError, "cone_edges: 65 is out of range (3 to 64)",
     ["--quality", "--cone-edges", "65"]),
    ("non-ASCII key", dict(keys="Assé"), ValueError, "keys: U+00E9 at 3 is not a key", None),
    ("keys not text", dict(keys=12), TypeError, "keys: expected str or bytes", None),
    ("mu not a number", dict(mu="abc"), TypeError, "", None),
    ("edges not whole", dict(cone_edges=2.5), TypeError, "cone_edges: 2.5 is not a whole number",
     None),
]


@pytest.mark.parametrize("name,kwargs,exc,message,tool_args", BAD, ids=[b[0] for b in BAD])
def test_bad_arguments_raise(name, kwargs, exc, message, tool_args):
    args = dict(keys="Assssss", quality=True)
    args.update(kwargs)
    with pytest.raises(exc) as e:
        graspsim.replay(**args)
    assert str(e.value).startswith(message)
    if tool_args:
        # The tool names its option, Python its argument; the rest is the same text.
        assert str(e.value) == python_message(tool_message("graspsim-batch", *tool_args))


# A pose where the cone's fingertip meets the base disk: the one console pause.
PAUSE_KEYS = "MyPXXYzprRXPRPqqYpYxQYzQqXPRyzXYPZYyzqyrPrPYPYRyXAssssss"


def test_a_terminal_on_standard_input_does_not_stop_a_replay():
    # The tool, showing its console, reaches the pause here ...
    assert "getch()" in run_tool("graspsim-batch", "--keys", PAUSE_KEYS).stdout
    # ... and Python, whose console is discarded, must not wait there for a key.
    script = ("import graspsim; r = graspsim.replay(%r); print('steps', len(r.n))" % PAUSE_KEYS)
    pid, fd = pty.fork()
    if pid == 0:
        os.execvpe(sys.executable, [sys.executable, "-c", script], os.environ)
    out = b""
    try:
        while True:
            ready, _, _ = select.select([fd], [], [], 30)
            if not ready:
                break
            try:
                chunk = os.read(fd, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
    finally:
        # The terminal closes before the child is reaped: give it time to exit.
        deadline = time.monotonic() + 30
        done, status = os.waitpid(pid, os.WNOHANG)
        while not done and time.monotonic() < deadline:
            time.sleep(0.05)
            done, status = os.waitpid(pid, os.WNOHANG)
        if not done:
            os.kill(pid, 9)
            os.waitpid(pid, 0)
    assert done and os.WEXITSTATUS(status) == 0, out
    assert b"steps 6" in out


def test_a_sized_replay_equals_the_batch_tool_and_the_grasp():
    r = graspsim.replay("MXXAssssss", work="sphere", size=20, quality=True)
    tool = batch_json("MXXAssssss", "--work", "sphere", "--size", "20", "--quality")
    assert r.document() == tool
    assert tool["dimensions"]["aSph"] == 20.0 and tool["rwG"] == [2.0, 20.0, 0.0]
    assert graspsim.replay("Assssss", size=(30, 45)).document() == \
        graspsim.grasp(work=None, size=(30, 45)).document()


def test_a_bad_size_of_a_replay_raises():
    with pytest.raises(ValueError, match="size: the sphere takes 1 number"):
        graspsim.replay("s", work=1, size=(20, 30))
    with pytest.raises(ValueError, match="size: 0.5 is out of range"):
        graspsim.replay("s", size=(0.5, 30))
