"""Arguments as Python passes them: any integral or real number type, no bool for a number,
no list where a range is meant, and the tools' checks and wording."""

import decimal
import fractions

import numpy as np
import pytest

import graspsim
from conftest import python_message, run_tool, tool_message

U64_MAX = 2**64 - 1


def same_grasp(a, b):
    assert a.document() == b.document()


# (name, grasp's arguments with other number types, the same with int and float)
NUMBER_TYPES = [
    ("NumPy integers", dict(hand=np.int64(3), work=np.uint8(2)), dict(hand=3, work=2)),
    ("NumPy floats in a NumPy pose",
     dict(work="cone", pose=np.array([0.0, 60.0, 0.0, 10.0, 0.0, 0.0], dtype=np.float32)),
     dict(work="cone", pose=(0.0, 60.0, 0.0, 10.0, 0.0, 0.0))),
    ("a fraction and a decimal", dict(init=(fractions.Fraction(1, 10), decimal.Decimal("0"))),
     dict(init=(0.1, 0.0))),
    ("NumPy edges and friction", dict(quality=True, mu=np.float64(0.3), cone_edges=np.int16(6)),
     dict(quality=True, mu=0.3, cone_edges=6)),
]


@pytest.mark.parametrize("name,given,plain", NUMBER_TYPES, ids=[c[0] for c in NUMBER_TYPES])
def test_any_number_type_means_its_value(name, given, plain):
    same_grasp(graspsim.grasp(**given), graspsim.grasp(**plain))


def test_number_types_in_a_sweep():
    got = graspsim.sweep(random=np.uint64(4), seed=np.int32(3), y=(np.float32(40), 90),
                         hands=np.array([3, 1]), works=[np.int8(3)], threads=np.int64(2),
                         frame=False)
    want = graspsim.sweep(random=4, seed=3, y=(40.0, 90.0), hands=[3, 1], works=[3],
                          threads=2, frame=False)
    assert list(got) == list(want)
    for name in want:
        np.testing.assert_array_equal(got[name], want[name], err_msg=name)


# (name, function, arguments, message start): bool is no number, though Python counts it
BOOLS = [
    ("hand True", graspsim.grasp, dict(hand=True), "hand: True is not a whole number"),
    ("NumPy True as a hand", graspsim.grasp, dict(hand=np.True_), "hand: True is not a whole"),
    ("mu True", graspsim.grasp, dict(quality=True, mu=True), "mu: True is not a number"),
    ("a NumPy bool in the pose", graspsim.grasp, dict(pose=(0, 60, 0, 0, 0, np.False_)),
     "pose: False is not a number"),
    ("random True", graspsim.sweep, dict(random=True), "random: True is not a whole number"),
    ("a bool axis", graspsim.sweep, dict(x=False), "x: False is not a number"),
    ("3.0 edges", graspsim.replay, dict(keys="A", quality=True, cone_edges=np.float64(3.0)),
     "cone_edges: 3.0 is not a whole number"),
    ("chunk True", graspsim.sweep, dict(chunk=True), "chunk: True is not a whole number"),
]


@pytest.mark.parametrize("name,fn,kwargs,message", BOOLS, ids=[c[0] for c in BOOLS])
def test_bool_is_no_number(name, fn, kwargs, message):
    with pytest.raises(TypeError) as e:
        fn(**kwargs)
    assert str(e.value).startswith(message), str(e.value)


def test_a_range_object_is_its_grid_and_a_list_is_refused():
    by_range = graspsim.sweep(x=range(-10, 11, 5), hands=[3], works=["cone"], quality=False,
                              frame=False)
    by_tuple = graspsim.sweep(x=(-10, 10, 5), hands=[3], works=["cone"], quality=False,
                              frame=False)
    np.testing.assert_array_equal(by_range["x"], [-10.0, -5.0, 0.0, 5.0, 10.0])
    for name in by_tuple:
        np.testing.assert_array_equal(by_range[name], by_tuple[name], err_msg=name)
    for values in ([0, 5, 10], np.array([0.0, 5.0, 10.0]), [7.0]):
        with pytest.raises(ValueError, match="is a list of values, not a range"):
            graspsim.sweep(x=values)
    with pytest.raises(ValueError, match=r"range\(0, 0\) is empty"):
        graspsim.sweep(x=range(0))


def test_counts_and_seeds_reach_the_tools_limit():
    one = dict(hands=[1], works=[1])
    assert graspsim._graspsim._count(random=U64_MAX, **one) == U64_MAX
    assert run_tool("graspsim-sweep", "--random", str(U64_MAX), "--hands", "1", "--works", "1",
                    "--count").stdout == f"{U64_MAX}\n"
    got = graspsim.sweep(random=3, seed=U64_MAX, y=(40.0, 90.0), quality=False, frame=False)
    text = run_tool("graspsim-sweep", "--random", "3", "--seed", str(U64_MAX), "--y", "40:90",
                    "--no-quality", "--format", "csv").stdout
    lines = text.splitlines()
    at = lines[0].split(",").index("y")
    ys = [float(line.split(",")[at]) for line in lines[1:]]
    assert got["y"].tolist() == ys


# (name, sweep's arguments, the sweep tool's arguments for the same fault)
SAME_CHECKS = [
    ("random beyond 64 bits", dict(random=2**64), ["--random", str(2**64)]),
    ("random 0", dict(random=np.int64(0)), ["--random", "0"]),
    ("a seed below 0", dict(random=2, seed=-1), ["--random", "2", "--seed", "-1"]),
    ("a shard with a leading zero", dict(shard="1/02"), ["--shard", "1/02"]),
    ("a shard with a sign", dict(shard="+1/2"), ["--shard", "+1/2"]),
    ("a shard of 0", dict(shard="0/0"), ["--shard", "0/0"]),
    ("a shard past its N", dict(shard=(np.int64(3), 2)), ["--shard", "3/2"]),
    ("a shard beyond 64 bits", dict(shard=(0, 2**64)), ["--shard", f"0/{2**64}"]),
    ("a shard without its N", dict(shard="1/"), ["--shard", "1/"]),
]


@pytest.mark.parametrize("name,kwargs,tool", SAME_CHECKS, ids=[c[0] for c in SAME_CHECKS])
def test_the_tools_checks_and_wording(name, kwargs, tool):
    with pytest.raises(ValueError) as e:
        graspsim.sweep(**kwargs)
    assert str(e.value) == python_message(tool_message("graspsim-sweep", *tool)), name


# (name, function, arguments, Python's message, the tool, its arguments, its message)
QUALITY_ONLY = [
    ("sweep mu without quality", graspsim.sweep, dict(quality=False, mu=0.3),
     "quality=False excludes mu", "graspsim-sweep", ["--mu", "0.3", "--no-quality"],
     "--no-quality excludes --mu"),
    ("sweep edges without quality", graspsim.sweep, dict(quality=False, cone_edges=6),
     "quality=False excludes cone_edges", "graspsim-sweep",
     ["--cone-edges", "6", "--no-quality"], "--no-quality excludes --cone-edges"),
    ("sweep volume without quality", graspsim.sweep, dict(quality=False, volume=True),
     "quality=False excludes volume", "graspsim-sweep", ["--volume", "--no-quality"],
     "--no-quality excludes --volume"),
    ("grasp mu without quality", graspsim.grasp, dict(mu=0.3), "mu requires quality=True",
     "graspsim-batch", ["--mu", "0.3"], "--mu requires --quality"),
    ("replay edges without quality", graspsim.replay, dict(keys="A", cone_edges=6),
     "cone_edges requires quality=True", "graspsim-batch", ["--cone-edges", "6"],
     "--cone-edges requires --quality"),
    ("grasp volume without quality", graspsim.grasp, dict(volume=True),
     "volume requires quality=True", "graspsim-batch", ["--volume"],
     "--volume requires --quality"),
]


@pytest.mark.parametrize("name,fn,kwargs,message,tool,tool_args,tool_msg", QUALITY_ONLY,
                         ids=[c[0] for c in QUALITY_ONLY])
def test_quality_options_need_the_quality(name, fn, kwargs, message, tool, tool_args,
                                          tool_msg):
    with pytest.raises(ValueError) as e:
        fn(**kwargs)
    assert str(e.value) == message
    assert tool_message(tool, *tool_args) == tool_msg
