"""graspsim.distributed.sweep on a local Dask cluster of two worker processes."""

import numpy as np
import pandas as pd
import pytest
from dask.distributed import Client, LocalCluster, get_task_stream

import graspsim
import graspsim.distributed
from conftest import assert_same_columns


@pytest.fixture(scope="module")
def client():
    # Worker processes inherit PYTHONPATH, so they import the same graspsim.
    cluster = LocalCluster(n_workers=2, threads_per_worker=1, processes=True,
                           dashboard_address=None, host="127.0.0.1")
    c = Client(cluster)
    yield c
    c.close()
    cluster.close()


POSES = dict(random=40, seed=21, x=(-30.0, 30.0), y=(30.0, 90.0), rx=(-180.0, 180.0),
             rz=(0.0, 360.0))


@pytest.mark.parametrize("name,kw,shards", [
    ("one shard per worker, no quality", dict(POSES, quality=False), None),
    ("three shards with quality", dict(random=6, seed=3, y=(40.0, 80.0), hands=[3, 4]), 3),
    ("more shards than scenes", dict(y=(50.0, 70.0, 10.0), hands=[2], works=["sphere"]), 7),
    ("a grid", dict(x=(-10.0, 10.0, 10.0), ry=(0.0, 90.0, 45.0), quality=False), 4),
    ("sized cuboids", dict(random=12, seed=5, works=["cuboid"], size=[(20.0, 150.0), 40.0,
                                                                     (30.0, 90.0)]), 3),
])
def test_rows_equal_the_single_machine_sweep(client, name, kw, shards):
    got = graspsim.distributed.sweep(client, **kw, shards=shards, threads=2, frame=False)
    assert_same_columns(got, graspsim.sweep(**kw, frame=False))
    assert got["scene"].tolist() == list(range(len(got["scene"])))


def test_a_data_frame_as_from_the_plain_sweep(client):
    kw = dict(random=4, seed=8, y=(40.0, 90.0), works=["cuboid", "cylinder"])
    pd.testing.assert_frame_equal(graspsim.distributed.sweep(client, **kw),
                                  graspsim.sweep(**kw))


@pytest.mark.parametrize("chunk,shards", [(7, None), (64, 3), (1000, 2)])
def test_chunks_concatenate_to_the_single_machine_sweep(client, chunk, shards):
    kw = dict(POSES, quality=False)
    parts = list(graspsim.distributed.sweep(client, **kw, chunk=chunk, shards=shards,
                                            frame=False))
    whole = graspsim.sweep(**kw, frame=False)
    assert all(0 < len(p["scene"]) <= chunk for p in parts)
    assert len(parts) == -(-len(whole["scene"]) // chunk)
    assert_same_columns({k: np.concatenate([p[k] for p in parts]) for k in whole}, whole)
    with pytest.raises(ValueError, match="^chunk: 0 is out of range"):
        graspsim.distributed.sweep(client, **kw, chunk=0)


def test_the_shards_run_on_both_workers(client):
    with get_task_stream(client) as ts:
        got = graspsim.distributed.sweep(client, random=20, seed=1, quality=False, frame=False)
    assert len(got["scene"]) == 20 * 16
    assert len({t["worker"] for t in ts.data}) == 2


def test_bad_arguments_raise_before_any_task(client):
    with pytest.raises(ValueError, match="^x: 2000 is out of range"):
        graspsim.distributed.sweep(client, x=2000)
    with pytest.raises(TypeError, match="shards=N instead"):
        graspsim.distributed.sweep(client, shard=(0, 2))
    with pytest.raises(ValueError, match="^shards: 0 is not"):
        graspsim.distributed.sweep(client, shards=0)
    with pytest.raises(ValueError, match="^size: 0 is out of range"):
        graspsim.distributed.sweep(client, works=["sphere"], size=0)


PLAN = dict(x=(-63.3, -3.3), y=(40.0, 100.0), z=(-30.0, 30.0), rx=(-180.0, 180.0),
            ry=(-180.0, 180.0), rz=(-180.0, 180.0), cone_edges=4, seed=9, evaluations=1500,
            starts=6, top=4)


@pytest.mark.parametrize("parts", [None, 4])
def test_the_plan_equals_the_local_plan(client, parts):
    got, trace = graspsim.distributed.plan(client, **PLAN, parts=parts, trace=True)
    want, want_trace = graspsim.plan(**PLAN, trace=True)
    pd.testing.assert_frame_equal(got, want)
    for k in want_trace:
        assert np.array_equal(trace[k], want_trace[k])


def test_bad_plan_arguments_raise_before_any_task(client):
    with pytest.raises(ValueError, match="^x: 2000 is out of range"):
        graspsim.distributed.plan(client, x=2000)
    with pytest.raises(ValueError, match="^parts: 0 is not"):
        graspsim.distributed.plan(client, parts=0)
