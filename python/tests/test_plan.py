"""graspsim.plan: the plan tool's grasps from Python."""

import json

import numpy as np
import pytest

import graspsim
from conftest import run_tool

CONE = dict(x=(-63.3, -3.3), y=(40.0, 100.0), z=(-30.0, 30.0), rx=(-180.0, 180.0),
            ry=(-180.0, 180.0), rz=(-180.0, 180.0), mu=0.6, cone_edges=6, seed=5,
            evaluations=3000, starts=5)
TOOL_ARGS = ["--work", "cone", "--x", "-63.3:-3.3", "--y", "40:100", "--z", "-30:30",
             "--rx", "-180:180", "--ry", "-180:180", "--rz", "-180:180", "--mu", "0.6",
             "--cone-edges", "6", "--seed", "5", "--evaluations", "3000", "--starts", "5"]


def test_rows_are_the_plan_tools():
    got = graspsim.plan(**CONE, frame=False)
    rows = [json.loads(line) for line in run_tool("graspsim-plan", *TOOL_ARGS).stdout.splitlines()]
    assert len(rows) == 3 == len(got["rank"])
    for i, row in enumerate(rows):
        for k in ("rank", "evaluations", "score", "options", "x", "y", "z", "rx", "ry", "rz",
                  "j2", "j3", "epsilon", "contacts"):
            assert got[k][i] == row[k], k
        assert got["force_closure"][i] == 1


def test_same_grasps_for_any_thread_count_and_their_documents():
    one = graspsim.plan(**CONE, threads=1, documents=True)
    many = graspsim.plan(**CONE, threads=4)
    assert one.drop(columns="document").equals(many)
    for _, r in one.iterrows():
        q = r["document"]["quality"]
        assert q["force_closure"] is True and q["epsilon"] == r["epsilon"]
        assert r["document"]["rwG"] == [r["x"], r["y"], r["z"]]


def test_trace_ends_at_the_budget_with_the_best_score():
    rows, trace = graspsim.plan(**CONE, trace=True)
    assert trace["evaluations"][-1] == 3000
    assert np.all(np.diff(trace["best"]) >= 0)
    assert trace["best"][-1] == rows["score"].iloc[0]


@pytest.mark.parametrize("kw,error,match", [
    (dict(x=2000), ValueError, "^x: 2000 is out of range"),
    (dict(x=(10, -10)), ValueError, "^x: the range 10:-10 is empty"),
    (dict(x=(1, 2, 3)), ValueError, r"^x: \(1, 2, 3\) is not \(from, to\)"),
    (dict(work="ball"), ValueError, "^work: ball is no work"),
    (dict(hand=0), ValueError, "^hand: 0 is out of range"),
    (dict(init=(0, 0, 0)), ValueError, "^init: "),
    (dict(init=((0, 4), 0)), ValueError, "^init: 4 is out of range"),
    (dict(evaluations=0), ValueError, "^evaluations: 0 is out of range"),
    (dict(evaluations=3, starts=4), ValueError, "^evaluations: 3 is fewer than the 4 starts"),
    (dict(seconds=0), ValueError, "^seconds: 0 is not above 0"),
    (dict(top=0), ValueError, "^top: 0 is out of range"),
    (dict(distinct=(5, 181)), ValueError, "^distinct: "),
    (dict(method="anneal"), ValueError, "^method: anneal is not"),
    (dict(cone_edges=2), ValueError, "^cone_edges: 2 is out of range"),
    (dict(mu="a"), TypeError, "^mu: a is not a number"),
    (dict(threads=-1), ValueError, "^threads: -1 is out of range"),
])
def test_bad_arguments(kw, error, match):
    with pytest.raises(error, match=match):
        graspsim.plan(**kw)


def test_a_sized_work_and_its_documents():
    rows = graspsim.plan(work="cuboid", size=(30, 40, 50), x=(-20, 20), y=(10, 60),
                         rz=(-180, 180), evaluations=800, starts=2, top=2, documents=True)
    for _, r in rows.iterrows():
        assert r["options"].endswith(" --size 30,40,50")
        assert r["document"]["dimensions"]["aCub"] == 30
        assert r["document"]["quality"]["epsilon"] == r["epsilon"]
