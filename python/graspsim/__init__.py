"""graspsim: the grasp planner of a three-fingered robot hand, from Python.

grasp(...)    the whole six-link grasp of one scene
replay(keys)  start-up state, then keystrokes as the window takes them
sweep(...)    many scenes on every core: one row per scene, as the sweep tool writes them
plan(...)     the best distinct grasps over poses within bounds, as the plan tool finds them
Result        the model after a grasp: the batch document's fields, steps as NumPy arrays
Quality       force closure (True, False, or None when undecided) and the epsilon measure

graspsim.distributed.sweep(client, ...) and graspsim.distributed.plan(client, ...) run a
sweep or a plan on a Dask cluster.
"""

import operator

from . import _graspsim
from ._graspsim import Quality, Result, __version__, grasp, replay

__all__ = ["Quality", "Result", "grasp", "replay", "sweep", "plan", "__version__"]

WORKS = ("sphere", "cylinder", "cone", "cuboid")


def sweep(x=None, y=None, z=None, rx=None, ry=None, rz=None, *, random=None, seed=1,
          hands=(1, 2, 3, 4), works=WORKS, init=None, size=None, quality=True, volume=False,
          mu=None, cone_edges=None, shard=None, threads=0, frame=None, chunk=None, mesh=None,
          scale=None):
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

    mesh is a closed triangle mesh file (STL, OBJ, PLY, OFF) for the work "mesh" (5), read
    once and shared by every worker; scale turns its units into mm (default 1). With mesh
    and works left at its default, the mesh is the only work. The rows then carry the
    file's SHA-256 in the column mesh_sha256.

    Returns one row per scene, in scene order, with the sweep tool's CSV columns (the size
    columns NaN in the rows of the other works): a pandas
    DataFrame when pandas is there (frame=None) or asked for (frame=True), else (or with
    frame=False) a dict of NumPy arrays. force_closure is 1/0/-1 (undecided) in the arrays,
    True/False/<NA> in the DataFrame. A scene that runs no step (a first joint inside the
    work) has sol -1, NaN angles and points, and empty pair and shape codes. palm_overlap and
    hand_overlap mark a scene that no hand can be in (the work bites into the palm, or
    overlaps the open hand); its force_closure is undecided.
    """
    kw = _sweep_kwargs(x, y, z, rx, ry, rz, random=random, seed=seed, hands=hands, works=works,
                       init=init, size=size, quality=quality, volume=volume, mu=mu,
                       cone_edges=cone_edges, shard=shard, threads=threads, mesh=mesh,
                       scale=scale)
    if chunk is None:
        return as_frame(_graspsim._sweep(**kw), frame)
    return _chunks(kw, _graspsim._scenes(**kw), _chunk_rows(chunk), frame)


def _sweep_kwargs(x=None, y=None, z=None, rx=None, ry=None, rz=None, *, random=None, seed=1,
                  hands=(1, 2, 3, 4), works=WORKS, init=None, size=None, quality=True,
                  volume=False, mu=None, cone_edges=None, shard=None, threads=0, mesh=None,
                  scale=None):
    """The arguments of sweep() as the module takes them."""
    if mesh is not None and works is WORKS:
        works = ("mesh",)
    return dict(x=x, y=y, z=z, rx=rx, ry=ry, rz=rz, random=random, seed=seed, hands=hands,
                works=works, init=init, size=size, quality=quality, volume=volume, mu=mu,
                cone_edges=cone_edges, shard=shard, threads=threads, mesh=mesh, scale=scale)


def _chunk_rows(chunk):
    import numpy as np

    if isinstance(chunk, (bool, np.bool_)):
        raise TypeError(f"chunk: {chunk!r} is not a whole number")
    rows = operator.index(chunk)
    if rows < 1:
        raise ValueError(f"chunk: {rows} is out of range (1 and up)")
    return rows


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


def plan(x=None, y=None, z=None, rx=None, ry=None, rz=None, *, hand=3, work="cone", init=None,
         size=None, mu=0.5, cone_edges=8, evaluations=None, seconds=None, starts=None, seed=1, top=3,
         distinct=(5.0, 10.0), method="rounds", threads=0, documents=False, trace=False,
         frame=None, mesh=None, scale=None):
    """The `top` best distinct grasps of one work and hand over poses within bounds, as
    graspsim-plan finds them, on `threads` worker threads (0: every core).

    Each pose axis x, y, z (mm), rx, ry, rz (degrees) is None (the work's default pose), a
    number (fixed) or (from, to) bounds; an attitude range of a whole turn wraps round. init
    is None (0, 0) or (J2, J3), each a number or (from, to) in rad; size the work's dimensions
    in mm (as in grasp; None: its start-up size). evaluations (default
    20000) and/or seconds bound the search, spread over `starts` independent searches
    (default 16) drawn from `seed`; the same arguments give the same grasps on any number of
    threads or machines (a time limit excepted). Two grasps closer than distinct = (mm,
    degrees) in position and attitude are one. method is "rounds" (the planner), or for
    comparison "crs2", "mlsl" or "random" (sampling). mesh and scale as for grasp (work
    "mesh"; with mesh and work left at its default, the mesh is the work).

    Returns the plan tool's rows, best first: rank, evaluations (when the grasp was found),
    score, options (the batch tool's scene options that reproduce it) and the sweep's
    columns, as a DataFrame (or a dict of arrays, see sweep). With documents=True a column
    "document" holds each grasp's batch document; with trace=True the result is the pair
    (rows, trace), trace the best score so far against evaluations as a dict of two arrays.
    """
    if mesh is not None and work == "cone":
        work = "mesh"
    kw = _plan_kwargs(x, y, z, rx, ry, rz, hand, work, init, size, mu, cone_edges, evaluations,
                      seconds, starts, seed, top, distinct, method, threads, mesh, scale)
    cols, text = _graspsim._plan(**kw)
    return plan_result(cols, text, kw, documents, trace, frame)


def _plan_kwargs(x, y, z, rx, ry, rz, hand, work, init, size, mu, cone_edges, evaluations,
                 seconds, starts, seed, top, distinct, method, threads, mesh=None, scale=None):
    if mesh is not None and work == "cone":
        work = "mesh"
    return dict(x=x, y=y, z=z, rx=rx, ry=ry, rz=rz, hand=hand, work=work, init=init, size=size,
                mu=mu,
                cone_edges=cone_edges, evaluations=evaluations, seconds=seconds, starts=starts,
                seed=seed, top=top, distinct=distinct, method=method, threads=threads, mesh=mesh,
                scale=scale)


def plan_result(cols, text, kw, documents, trace, frame):
    """The plan's columns and trace text as plan() returns them."""
    import numpy as np

    cols = {k: (np.asarray(v) if isinstance(v, list) else v) for k, v in cols.items()}
    cols["options"] = np.asarray(cols["options"], dtype=object)
    if documents:
        docs = np.empty(len(cols["rank"]), dtype=object)
        for i in range(len(docs)):
            pose = [float(cols[k][i]) for k in ("x", "y", "z", "rx", "ry", "rz")]
            docs[i] = grasp(hand=kw["hand"], work=kw["work"], pose=pose,
                            init=(float(cols["j2"][i]), float(cols["j3"][i])), size=kw["size"],
                            quality=True, mu=kw["mu"], cone_edges=kw["cone_edges"],
                            mesh=kw.get("mesh"), scale=kw.get("scale")).document()
        cols["document"] = docs
    rows = as_frame(cols, frame)
    if not trace:
        return rows
    lines = text.splitlines()[1:]
    pairs = [line.split("\t") for line in lines]
    t = {"evaluations": np.array([int(a) for a, _ in pairs], dtype=np.uint64),
         "best": np.array([float(b) for _, b in pairs])}
    return rows, t
