"""A sweep over the workers of a Dask cluster.

    from dask.distributed import Client
    import graspsim.distributed
    client = Client("tcp://scheduler:8786")      # or Client(LocalCluster(...))
    rows = graspsim.distributed.sweep(client, random=1_000_000, seed=3)

The sweep is split by the sweep tool's shard rule (shard K of N keeps every N-th scene from
the K-th); each shard runs graspsim.sweep on one worker, on all of that worker's cores
unless threads says otherwise, and the rows come back in the order a single machine gives
them. The workers need graspsim importable (installed, or on their PYTHONPATH).
"""

import numpy as np

from . import _graspsim, as_frame
from . import sweep as _local_sweep


def _shard(args, kwargs, k, n, threads):
    return _local_sweep(*args, shard=(k, n), threads=threads, frame=False, **kwargs)


def sweep(client, *args, shards=None, threads=0, frame=None, **kwargs):
    """graspsim.sweep(*args, **kwargs) as `shards` tasks on the client's cluster (default:
    one per worker), each on `threads` threads of its worker (0: all its cores). Returns
    what graspsim.sweep returns, row for row the same."""
    if "shard" in kwargs:
        raise TypeError("sweep: the shards are chosen here; give shards=N instead of shard")
    if shards is None:
        shards = max(1, len(client.scheduler_info()["workers"]))
    if isinstance(shards, bool) or not isinstance(shards, int) or shards < 1:
        raise ValueError(f"shards: {shards!r} is not a whole number of at least 1")
    # Bad arguments are reported here rather than by the first worker that meets them.
    _graspsim._count(*args, threads=threads, **kwargs)
    futures = [client.submit(_shard, args, kwargs, k, shards, threads, pure=False)
               for k in range(shards)]
    return as_frame(interleave(client.gather(futures)), frame)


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
