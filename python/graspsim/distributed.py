"""A sweep or a plan over the workers of a Dask cluster.

    from dask.distributed import Client
    import graspsim.distributed
    client = Client("tcp://scheduler:8786")      # or Client(LocalCluster(...))
    rows = graspsim.distributed.sweep(client, random=1_000_000, seed=3)

The sweep is split by the sweep tool's shard rule (shard K of N keeps every N-th scene from
the K-th); each shard runs graspsim.sweep on one worker, on all of that worker's cores
unless threads says otherwise, and the rows come back in the order a single machine gives
them. With chunk=N the rows come as an iterator of parts of at most N rows, in order, each
part one task, with a few parts computed ahead on the free workers. A plan's starts are spread over the workers in the same way, and their results merge
in start order into the grasps a single machine finds. The workers need graspsim importable
(installed, or on their PYTHONPATH).
"""

from collections import deque

import numpy as np

from . import _graspsim, as_frame, plan_result, _plan_kwargs, _sweep_kwargs, _chunk_rows
from . import sweep as _local_sweep
from . import plan as _local_plan


def _shard(args, kwargs, k, n, threads):
    return _local_sweep(*args, shard=(k, n), threads=threads, frame=False, **kwargs)


def _part(kw, first, count):
    return _graspsim._sweep(**kw, first=first, count=count)


def sweep(client, *args, shards=None, threads=0, frame=None, chunk=None, **kwargs):
    """graspsim.sweep(*args, **kwargs) as `shards` tasks on the client's cluster (default:
    one per worker), each on `threads` threads of its worker (0: all its cores). Returns
    what graspsim.sweep returns, row for row the same; with chunk=N, as graspsim.sweep
    with chunk=N does, in parts of N rows, `shards` of them in flight at a time."""
    if "shard" in kwargs:
        raise TypeError("sweep: the shards are chosen here; give shards=N instead of shard")
    if shards is None:
        shards = max(1, len(client.scheduler_info()["workers"]))
    if isinstance(shards, bool) or not isinstance(shards, int) or shards < 1:
        raise ValueError(f"shards: {shards!r} is not a whole number of at least 1")
    # Bad arguments are reported here rather than by the first worker that meets them.
    _graspsim._count(*args, threads=threads, **kwargs)
    if chunk is not None:
        kw = _sweep_kwargs(*args, threads=threads, **kwargs)
        return _parts(client, kw, _graspsim._scenes(**kw), _chunk_rows(chunk), shards, frame)
    futures = [client.submit(_shard, args, kwargs, k, shards, threads, pure=False)
               for k in range(shards)]
    return as_frame(interleave(client.gather(futures)), frame)


def _parts(client, kw, scenes, rows, ahead, frame):
    # Parts in scene order; only `ahead` of them wait in memory at a time.
    pending = deque()
    for first in range(0, scenes, rows):
        pending.append(client.submit(_part, kw, first, rows, pure=False))
        if len(pending) >= ahead:
            yield as_frame(pending.popleft().result(), frame)
    while pending:
        yield as_frame(pending.popleft().result(), frame)


def interleave(parts):
    """Rows of shards 0..N-1 (dicts of columns) in the order of the whole sweep: shard k's
    j-th row is scene k + j*N."""
    n = len(parts)
    total = sum(len(p["scene"]) for p in parts)
    out = {}
    for name, first in parts[0].items():
        col = np.empty(total, dtype=first.dtype)
        for k, p in enumerate(parts):
            col[k::n] = p[name]
        out[name] = col
    return out


def _starts(kw, first, count, threads):
    return _graspsim._plan_starts(first, count, **dict(kw, threads=threads))


def plan(client, *args, parts=None, threads=0, documents=False, trace=False, frame=None,
         **kwargs):
    """graspsim.plan(*args, **kwargs) with its starts as `parts` tasks on the client's
    cluster (default: one per worker), each on `threads` threads of its worker (0: all its
    cores). Returns what graspsim.plan returns for the same arguments, byte for byte."""
    import inspect

    bound = inspect.signature(_local_plan).bind(*args, **kwargs)
    bound.apply_defaults()
    a = bound.arguments
    for k in ("documents", "trace", "frame", "threads"):
        a.pop(k, None)
    kw = _plan_kwargs(**a, threads=0)
    n = _graspsim._plan_count(**kw)  # bad arguments are reported here, not by a worker
    if parts is None:
        parts = max(1, len(client.scheduler_info()["workers"]))
    if isinstance(parts, bool) or not isinstance(parts, int) or parts < 1:
        raise ValueError(f"parts: {parts!r} is not a whole number of at least 1")
    parts = min(parts, n)
    bounds = [(k * n // parts, (k + 1) * n // parts) for k in range(parts)]
    futures = [client.submit(_starts, kw, lo, hi - lo, threads, pure=False) for lo, hi in bounds]
    starts = [s for part in client.gather(futures) for s in part]
    cols, text = _graspsim._plan_merge(starts, **kw)
    return plan_result(cols, text, kw, documents, trace, frame)
