"""graspsim.sweep: the sweep tool's rows, computed from Python on every core."""

import math
import threading
import time

import numpy as np
import pandas as pd
import pytest

import graspsim
from conftest import (assert_same_columns, python_message, run_tool, sweep_tool_columns,
                      tool_message, typed_like)


def axis_arg(v):
    return ":".join(repr(float(x)) for x in v) if isinstance(v, tuple) else repr(float(v))


def tool_args(kw):
    """The sweep tool's options for graspsim.sweep's keyword arguments."""
    args = []
    for name, v in kw.items():
        if name in ("x", "y", "z", "rx", "ry", "rz"):
            args += ["--" + name, axis_arg(v)]
        elif name in ("random", "seed", "cone_edges", "threads"):
            args += ["--" + name.replace("_", "-"), str(v)]
        elif name == "mu":
            args += ["--mu", repr(v)]
        elif name in ("hands", "works"):
            args += ["--" + name, ",".join(str(x) for x in v)]
        elif name == "init":
            args += ["--init", ",".join(repr(float(x)) for x in v)]
        elif name == "size":
            args += ["--size", ",".join(axis_arg(x) for x in v)]
        elif name == "shard":
            args += ["--shard", f"{v[0]}/{v[1]}"]
        elif name == "quality":
            args += [] if v else ["--no-quality"]
        elif name == "volume":
            args += ["--volume"] if v else []
        else:
            raise KeyError(name)
    return args


# (name, graspsim.sweep's keyword arguments): each also as the tool's options
SWEEPS = [
    ("grid x by ry, every hand and work", dict(x=(-10.0, 10.0, 5.0), ry=(0.0, 90.0, 30.0))),
    ("grid in y, two hands, no quality", dict(y=(40.0, 80.0, 10.0), hands=[3, 1], quality=False)),
    ("random poses near the palm", dict(random=60, seed=7, x=(-30.0, 30.0), y=(30.0, 90.0),
                                        z=(-30.0, 30.0), rx=(-180.0, 180.0), ry=(-90.0, 90.0),
                                        rz=(0.0, 360.0))),
    ("random with volume and friction", dict(random=10, seed=2, y=(40.0, 80.0), rz=(0.0, 90.0),
                                             volume=True, mu=0.3, cone_edges=12)),
    ("initial angles and a shard", dict(random=60, seed=4, y=(50.0, 70.0), init=(0.2, -0.1),
                                        works=["cuboid", "cone"], shard=(1, 3))),
    ("a grid over the sphere's size", dict(x=(-10.0, 10.0, 10.0), size=[(10.0, 100.0, 30.0)],
                                           works=["sphere"], hands=[3])),
    ("random sizes of cylinder and cone", dict(random=20, seed=3, size=[(25.0, 40.0),
                                                                        (60.0, 120.0)],
                                               works=["cone", "cylinder"], y=(40.0, 80.0))),
]


@pytest.mark.parametrize("name,kw", SWEEPS, ids=[s[0] for s in SWEEPS])
def test_rows_equal_the_sweep_tools(name, kw):
    got = graspsim.sweep(**kw, frame=False)
    tool = sweep_tool_columns(*tool_args(kw))
    assert list(tool) == list(got), name
    expected = {c: typed_like(tool[c], got[c]) for c in tool}
    assert_same_columns(got, expected)
    n = int(run_tool("graspsim-sweep", "--count", *tool_args(kw)).stdout)
    assert len(got["scene"]) == n and n > 0


@pytest.mark.parametrize("kw", [
    dict(random=300, seed=11, y=(40.0, 90.0), rx=(-90.0, 90.0), quality=False),
    dict(random=4, seed=12, y=(40.0, 90.0), rx=(-90.0, 90.0), hands=[3]),
])
def test_any_thread_count_gives_the_same_rows(kw):
    one = graspsim.sweep(**kw, threads=1, frame=False)
    for threads in (0, 3, 16):
        assert_same_columns(graspsim.sweep(**kw, threads=threads, frame=False), one)


def test_shards_interleave_to_the_whole_sweep():
    kw = dict(random=15, seed=5, z=(-20.0, 20.0))
    whole = graspsim.sweep(**kw, frame=False)
    n = 3
    parts = [graspsim.sweep(**kw, shard=f"{k}/{n}", frame=False) for k in range(n)]
    for k, p in enumerate(parts):
        np.testing.assert_array_equal(p["scene"], whole["scene"][k::n])
        for name in whole:
            assert np.asarray(p[name]).tolist() == np.asarray(whole[name][k::n]).tolist() or \
                np.array_equal(p[name], whole[name][k::n], equal_nan=True), name


def test_a_data_frame_carries_the_same_rows():
    kw = dict(random=20, seed=9, y=(40.0, 90.0), rz=(0.0, 180.0))
    cols = graspsim.sweep(**kw, frame=False)
    df = graspsim.sweep(**kw)
    assert isinstance(df, pd.DataFrame) and list(df.columns) == list(cols)
    assert len(df) == len(cols["scene"])
    fc = cols["force_closure"]
    assert (fc == -1).sum() == df["force_closure"].isna().sum()
    assert df["force_closure"].fillna(False).tolist() == (fc == 1).tolist()
    for name in cols:
        if name != "force_closure":
            assert df[name].tolist() == cols[name].tolist() or \
                np.array_equal(df[name].to_numpy(), cols[name], equal_nan=True), name
    assert df["work"].tolist()[:4] == ["sphere", "sphere", "sphere", "sphere"]


def test_the_sweep_releases_the_interpreter():
    done = threading.Event()

    def work():
        graspsim.sweep(random=1000, seed=1, y=(40.0, 90.0), quality=False, threads=2,
                       frame=False)
        done.set()

    t = threading.Thread(target=work)
    t.start()
    spins = 0
    while not done.is_set():
        spins += 1
        time.sleep(0)
    t.join()
    # Holding the lock through the sweep would leave this thread a handful of turns.
    assert spins > 100


# (name, Python arguments, the sweep tool's arguments for the same fault)
BAD = [
    ("x far away", dict(x=2000), ["--x", "2000"]),
    ("a grid without its step", dict(x=(0, 10)), None),
    ("hand 5", dict(hands=[1, 5]), ["--hands", "1,5"]),
    ("unknown work", dict(works=["box"]), ["--works", "box"]),
    ("shard past N", dict(shard="3/2"), ["--shard", "3/2"]),
    ("mu above 10", dict(mu=11), ["--mu", "11"]),
    ("init too far", dict(init=(4, 0)), ["--init", "4,0"]),
    ("no random poses", dict(random=0), ["--random", "0"]),
    ("a step away from the end", dict(x=(0.0, 10.0, -1.0)), None),
    ("a repeated hand", dict(hands=[2, 2]), None),
    ("size of the wrong count", dict(size=[(10, 50, 10)]), ["--size", "10:50:10"]),
    ("size too large", dict(works=["sphere"], size=[(10, 600, 10)]),
     ["--works", "sphere", "--size", "10:600:10"]),
    ("size a flat cone corner", dict(works=["cone"], size=((10, 80, 10), 40)),
     ["--works", "cone", "--size", "10:80:10,40"]),
]


@pytest.mark.parametrize("name,kwargs,tool", BAD, ids=[b[0] for b in BAD])
def test_bad_arguments_raise_with_the_tools_message(name, kwargs, tool):
    with pytest.raises(ValueError) as e:
        graspsim.sweep(**kwargs)
    if tool:
        assert str(e.value) == python_message(tool_message("graspsim-sweep", *tool)), name


@pytest.mark.parametrize("name,kwargs,exc,message", [
    ("a grid in random poses", dict(random=5, x=(0.0, 10.0, 1.0)), ValueError,
     "x: (0.0, 10.0, 1.0): random poses take (from, to), without a step"),
    ("a range in a grid", dict(x=(0.0, 10.0)), ValueError,
     "x: (0.0, 10.0): a grid takes (from, to, step) (or random=N)"),
    ("an empty random range", dict(random=5, y=(60.0, 50.0)), ValueError,
     "y: the range 60:50 is empty"),
    ("unknown argument", dict(colour="red"), TypeError, "sweep() got an unexpected keyword"),
    ("threads below 0", dict(threads=-1), ValueError, "threads: -1 is out of range"),
    ("shard not K/N", dict(shard="1-2"), ValueError, "shard: 1-2 is not K/N"),
    ("a repeated hand", dict(hands=[2, 2]), ValueError, "hands: [2, 2] names 2 twice"),
    ("a repeated work", dict(works=["cone", 3]), ValueError, "works: ['cone', 3] names 3 twice"),
])
def test_bad_values_of_python_raise(name, kwargs, exc, message):
    with pytest.raises(exc) as e:
        graspsim.sweep(**kwargs)
    assert str(e.value).startswith(message), (name, str(e.value))


@pytest.mark.parametrize("name,work,y,z,palm,hand", [
    ("sphere into the palm", "sphere", 41, 0, True, True),
    ("cuboid through the open hand", "cuboid", 39.5, 70, False, True),
    ("clean scene", "sphere", 50, 0, False, False),
])
def test_scenes_that_cannot_be_have_their_columns(name, work, y, z, palm, hand):
    cols = graspsim.sweep(0, y, z, 0, 0, 0, hands=3, works=work, frame=False)
    assert bool(cols["palm_overlap"][0]) == palm
    assert bool(cols["hand_overlap"][0]) == hand
    assert (cols["force_closure"][0] == -1) == (palm or hand)
    g = graspsim.grasp(hand=3, work=work, pose=(0, y, z, 0, 0, 0), quality=True)
    assert g.palm_overlap == palm and g.hand_overlap == hand
    assert (g.quality.force_closure is None) == (palm or hand)
    doc = g.document()
    assert doc["palm_overlap"] == palm and doc["hand_overlap"] == hand
