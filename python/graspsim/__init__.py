"""graspsim: the grasp planner of a three-fingered robot hand, from Python.

grasp(...)    the whole six-link grasp of one scene
replay(keys)  start-up state, then keystrokes as the window takes them
sweep(...)    many scenes on every core: one row per scene, as the sweep tool writes them
Result        the model after a grasp: the batch document's fields, steps as NumPy arrays
Quality       force closure (True, False, or None when undecided) and the epsilon measure

graspsim.distributed.sweep(client, ...) runs a sweep on a Dask cluster.
"""

import operator

from . import _graspsim
from ._graspsim import Quality, Result, __version__, grasp, replay

__all__ = ["Quality", "Result", "grasp", "replay", "sweep", "__version__"]

WORKS = ("sphere", "cylinder", "cone", "cuboid")


def sweep(x=None, y=None, z=None, rx=None, ry=None, rz=None, *, random=None, seed=1,
          hands=(1, 2, 3, 4), works=WORKS, init=None, size=None, quality=True, volume=False,
          mu=None, cone_edges=None, shard=None, threads=0, frame=None, chunk=None):
    """Scenes from a grid or from random poses, times hands, times works; for each the whole
    grasp and (unless quality=False) its quality, on `threads` worker threads (0: every core).

    Each pose axis x, y, z (mm), rx, ry, rz (degrees, turns about the work's own axes in
    that order) is None (each work's default pose), a number, a tuple (from, to, step) or a
    range for a grid or, with random=N, (from, to) for N uniform random poses drawn from
    `seed` (N and seed up to 2**64-1). hands are 1..4, works names or 1..4, init the
    first-joint angles (J2, J3) in rad of every scene. mu (default 0.5), cone_edges
    (default 8) and volume go with the quality. shard=(K, N) or "K/N" keeps every N-th
    scene from the K-th. Any integral or real number type will do (NumPy's too), bool not.
    size is the works' size in mm, one axis (as a pose axis) per dimension: R for the sphere,
    (R, H) for the cylinder and the cone, (A, B, C) for the cuboid, e.g. size=[(10, 100, 10)]
    for spheres of 10 to 100 mm or size=(30, (50, 150, 25)); every work of the sweep must take
    that many. The unset pose axes follow it (each work's default pose at that size). None:
    the start-up sizes.

    With chunk=N the sweep is consumed in parts: an iterator of frames (or dicts) of at most
    N rows each, for sweeps larger than memory; the arguments are checked at once.

    Returns one row per scene, in scene order, with the sweep tool's CSV columns (the size
    columns NaN in the rows of the other works): a pandas
    DataFrame when pandas is there (frame=None) or asked for (frame=True), else (or with
    frame=False) a dict of NumPy arrays. force_closure is 1/0/-1 (undecided) in the arrays,
    True/False/<NA> in the DataFrame. A scene that runs no step (a first joint inside the
    work) has sol -1, NaN angles and points, and empty pair and shape codes. palm_overlap and
    hand_overlap mark a scene that no hand can be in (the work bites into the palm, or
    overlaps the open hand); its force_closure is undecided.
    """
    kw = dict(x=x, y=y, z=z, rx=rx, ry=ry, rz=rz, random=random, seed=seed, hands=hands,
              works=works, init=init, size=size, quality=quality, volume=volume, mu=mu,
              cone_edges=cone_edges, shard=shard, threads=threads)
    if chunk is None:
        return as_frame(_graspsim._sweep(**kw), frame)
    import numpy as np

    if isinstance(chunk, (bool, np.bool_)):
        raise TypeError(f"chunk: {chunk!r} is not a whole number")
    rows = operator.index(chunk)
    if rows < 1:
        raise ValueError(f"chunk: {rows} is out of range (1 and up)")
    return _chunks(kw, _graspsim._scenes(**kw), rows, frame)


def _chunks(kw, scenes, size, frame):
    for first in range(0, scenes, size):
        yield as_frame(_graspsim._sweep(**kw, first=first, count=size), frame)


def as_frame(cols, frame=None):
    """A dict of sweep columns as a DataFrame (frame True, or None with pandas there)."""
    if frame is False:
        return cols
    try:
        import pandas as pd
    except ImportError:
        if frame:
            raise
        return cols
    import numpy as np

    data = dict(cols)
    if "force_closure" in data:
        fc = np.asarray(data["force_closure"])
        data["force_closure"] = pd.arrays.BooleanArray(fc == 1, fc < 0)
    return pd.DataFrame(data, copy=False)  # the arrays as they are: no second copy
