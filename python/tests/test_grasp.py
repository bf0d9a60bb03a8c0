"""graspsim.grasp: one whole grasp, the same as the batch tool's scene options."""

import math
import random

import numpy as np
import pytest

import graspsim
from conftest import batch_json, batch_scene_json, python_message, tool_message

WORKS = ["sphere", "cylinder", "cone", "cuboid"]


@pytest.mark.parametrize("work", WORKS)
@pytest.mark.parametrize("hand", [1, 2, 3, 4])
def test_default_poses_equal_the_batch_document(hand, work):
    r = graspsim.grasp(hand=hand, work=work, quality=True)
    assert r.document() == batch_scene_json(hand, work, quality=True)


def random_scene(rng):
    """A pose near the palm, where the fingers meet the work in most scenes."""
    pose = [rng.uniform(-30, 30), rng.uniform(30, 90), rng.uniform(-30, 30),
            rng.uniform(-180, 180), rng.uniform(-180, 180), rng.uniform(-180, 180)]
    init = [rng.uniform(-0.5, 0.5), rng.uniform(-0.5, 0.5)] if rng.random() < 0.3 else None
    return dict(hand=rng.randint(1, 4), work=rng.choice(WORKS), pose=pose, init=init)


def test_random_poses_equal_the_batch_document():
    rng = random.Random(2015)
    contacts = 0
    for _ in range(60):
        scene = random_scene(rng)
        mu = rng.choice([0.2, 0.5, 1.0])
        r = graspsim.grasp(**scene, quality=True, mu=mu)
        assert r.document() == batch_scene_json(**scene, quality=True, mu=mu), scene
        contacts += r.cntCONTACT
    assert contacts > 60  # the poses do reach the fingers


def test_a_grasp_is_its_sweep_row():
    rng = random.Random(8)
    for _ in range(12):
        scene = random_scene(rng)
        r = graspsim.grasp(**scene, quality=True)
        pose = dict(zip(["x", "y", "z", "rx", "ry", "rz"], scene["pose"]))
        row = graspsim.sweep(**pose, hands=scene["hand"], works=scene["work"],
                             init=scene["init"], frame=False)
        assert len(row["scene"]) == 1
        assert row["contacts"][0] == r.cntCONTACT
        # An undecided verdict is -1 in a row, None here, and never a no.
        assert row["force_closure"][0] == {True: 1, False: 0, None: -1}[r.quality.force_closure]
        assert row["epsilon"][0] == r.quality.epsilon
        for k in range(len(r.n)):
            i = str(k + 1)
            assert row["sol" + i][0] == r.sol[k]
            assert row["q" + i][0] == r.qqf[r.n[k], r.m[k]]
            if r.sol[k] != 0:
                got = [row[f"point{i}_{c}"][0] for c in "xyz"]
                np.testing.assert_array_equal(got, r.CPNTA[k])


@pytest.mark.parametrize("work", WORKS)
def test_the_volume_on_request_equals_the_tools(work):
    r = graspsim.grasp(work=work, quality=True, volume=True)
    doc = batch_scene_json(3, work, quality=True)
    assert graspsim.grasp(work=work, quality=True).quality.volume is None
    assert r.document() == batch_json(None, "--grasp", "--hand", "3", "--work", work,
                                      "--quality", "--volume")
    assert r.quality.volume == r.document()["quality"]["volume"] and r.quality.volume > 0
    assert doc["quality"]["volume"] is None


def test_the_start_up_scene_is_work_none():
    assert graspsim.grasp(work=None).document() == graspsim.replay("Assssss").document()
    assert graspsim.grasp(work=None).rwG[1] == 65.0 and graspsim.grasp().rwG[1] == 70.0


# (name, Python arguments, the batch tool's arguments for the same fault)
BAD = [
    ("hand 5", dict(hand=5), ["--hand", "5"]),
    ("hand 0", dict(hand=0), ["--hand", "0"]),
    ("unknown work", dict(work="box"), ["--work", "box"]),
    ("work 7", dict(work=7), ["--work", "7"]),
    ("pose far away", dict(pose=(0, 2000, 0, 0, 0, 0)), ["--pose", "0,2000,0,0,0,0"]),
    ("turn too far", dict(pose=(0, 50, 0, 0, 361, 0)), ["--pose", "0,50,0,0,361,0"]),
    ("init too far", dict(init=(4, 0)), ["--init", "4,0"]),
    ("mu above 10", dict(quality=True, mu=11), ["--quality", "--mu", "11"]),
    ("mu below 0", dict(quality=True, mu=-0.5), ["--quality", "--mu", "-0.5"]),
    ("65 edges", dict(quality=True, cone_edges=65), ["--quality", "--cone-edges", "65"]),
    ("size 0", dict(work="sphere", size=0), ["--work", "sphere", "--size", "0"]),
    ("size too large", dict(work=4, size=(100, 600, 80)), ["--work", "4", "--size", "100,600,80"]),
    ("size of the wrong count", dict(work=1, size=(30, 60)), ["--work", "1", "--size", "30,60"]),
    ("size of the start-up cone", dict(work=None, size=30), ["--size", "30"]),
    ("size a flat cone", dict(work=3, size=(60, 50)), ["--work", "3", "--size", "60,50"]),
    ("size a flat cylinder", dict(work=2, size=(100, 40)), ["--work", "2", "--size", "100,40"]),
]


@pytest.mark.parametrize("name,kwargs,tool_args", BAD, ids=[b[0] for b in BAD])
def test_bad_arguments_raise_with_the_tools_message(name, kwargs, tool_args):
    with pytest.raises(ValueError) as e:
        graspsim.grasp(**kwargs)
    assert str(e.value) == python_message(tool_message("graspsim-batch", *tool_args)), name


@pytest.mark.parametrize("name,kwargs,exc,message", [
    ("pose of three", dict(pose=(1, 2, 3)), ValueError,
     "pose: (1, 2, 3) has 3 numbers, 6 expected"),
    ("init of one", dict(init=[0.1]), ValueError, "init: [0.1] has 1 numbers, 2 expected"),
    ("pose not numbers", dict(pose="1,2,3,4,5,6"), TypeError, "pose: expected 6 numbers"),
    ("nan in the pose", dict(pose=(0, math.nan, 0, 0, 0, 0)), ValueError,
     "pose: nan is out of range"),
    ("hand as text", dict(hand="3"), TypeError, "hand: 3 is not a whole number"),
    ("hand as bool", dict(hand=True), TypeError, "hand: True is not a whole number"),
    ("edges not whole", dict(cone_edges=8.5), TypeError, "cone_edges: 8.5 is not a whole number"),
    ("mu nan", dict(quality=True, mu=math.nan), ValueError, "mu: nan is out of range"),
    ("size nan", dict(work=1, size=math.nan), ValueError, "size: nan is out of range"),
    ("size of four", dict(work=4, size=(1, 2, 3, 4)), ValueError,
     "size: (1, 2, 3, 4) has 4 numbers, 1 to 3 expected"),
    ("size as text", dict(work=1, size="30"), TypeError, "size: 30 is not a number"),
])
def test_bad_values_of_python_raise(name, kwargs, exc, message):
    with pytest.raises(exc) as e:
        graspsim.grasp(**kwargs)
    assert str(e.value).startswith(message), (name, str(e.value))


SIZED = [
    ("small sphere", dict(work="sphere", size=12)),
    ("sphere larger than the hand", dict(work=1, size=400, pose=(0, 420, 0, 0, 0, 0))),
    ("cylinder", dict(work="cylinder", size=(20, 140), hand=2)),
    ("cone", dict(work=3, size=[30.5, 45])),
    ("start-up cone", dict(work=None, size=(30, 45))),
    ("cuboid", dict(work="cuboid", size=(30, 20, 150), hand=4, init=(0.1, -0.1))),
]


@pytest.mark.parametrize("name,kw", SIZED, ids=[s[0] for s in SIZED])
def test_sized_scenes_equal_the_batch_document(name, kw):
    r = graspsim.grasp(quality=True, **kw)
    tool = batch_scene_json(quality=True, **kw)
    assert r.document() == tool, name
    assert r.dimensions == tool["dimensions"]
    assert len(r.document()["steps"]) == 6


def test_the_start_up_sizes_change_nothing():
    for work, size in (("sphere", 50), ("cylinder", (50, 100)), ("cone", (50, 100)),
                       ("cuboid", (100, 75, 80))):
        assert graspsim.grasp(work=work, size=size).document() == \
            graspsim.grasp(work=work).document(), work
