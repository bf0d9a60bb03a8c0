"""The mesh work from Python: the same documents and rows as the tools, and the same faults."""

import csv
import hashlib
import io
import json
import os
import shlex
import shutil

import numpy as np
import pytest

import graspsim
from conftest import batch_json, python_message, run_tool, tool_message, window_built

MODELS = "/usr/share/assimp/models"
SPHERE = os.path.join(MODELS, "OBJ/empty_mat.obj")  # a closed sphere of radius about 1
CUBE = os.path.join(MODELS, "OFF/Cube.off")


def test_a_mesh_grasp_equals_the_batch_document():
    for hand in (1, 3):
        r = graspsim.grasp(hand=hand, work="mesh", mesh=SPHERE, scale=20, quality=True)
        doc = batch_json(None, "--grasp", "--hand", str(hand), "--work", "mesh", "--mesh", SPHERE,
                         "--scale", "20", "--quality")
        assert r.document() == doc
        assert r.work == "W5" and r.cntCONTACT > 0


def test_the_document_names_the_file_and_the_touched_elements():
    r = graspsim.grasp(work="mesh", mesh=SPHERE, scale=20)
    with open(SPHERE, "rb") as f:
        digest = hashlib.sha256(f.read()).hexdigest()
    assert r.mesh["sha256"] == digest and r.mesh["path"] == SPHERE and r.mesh["scale"] == 20
    doc = r.document()
    assert doc["mesh"]["triangles"] == r.mesh["triangles"] > 0
    assert doc["mesh"]["vertices"] == r.mesh["vertices"] > 0
    touched = [s for s in doc["steps"] if s["sol"] != 0]
    assert touched
    for s in touched:
        e = s["mesh_element"]
        assert e["kind"] == s["ContPair"][1] and e["index"] == s["ContPair"][2]
        assert e["kind"] in "FEP"
        if e["kind"] == "E":
            assert all(0 <= v < r.mesh["vertices"] for v in e["vertices"])
    assert graspsim.grasp(work="cone").mesh is None


def test_replay_selects_the_mesh_with_w_then_5():
    r = graspsim.replay("W5A" + "s" * 6, mesh=CUBE, scale=30)
    assert r.work == "W5" and r.sgnCALEnd == "Y"
    assert r.document() == batch_json("W5Assssss", "--mesh", CUBE, "--scale", "30")
    # Without a mesh the key 5 selects nothing.
    assert graspsim.replay("W5").work == graspsim.replay("").work


def test_sweep_rows_carry_the_hash_and_equal_the_tools():
    d = graspsim.sweep(x=(-20, 20, 20), hands=(1, 3), mesh=SPHERE, scale=20, frame=False)
    assert list(d)[:4] == ["scene", "hand", "work", "mesh_sha256"]
    assert set(d["work"]) == {"mesh"} and len(d["scene"]) == 6
    assert set(d["mesh_sha256"]) == {graspsim.grasp(mesh=SPHERE, scale=20).mesh["sha256"]}
    text = run_tool("graspsim-sweep", "--format", "csv", "--x", "-20:20:20", "--hands", "1,3",
                    "--mesh", SPHERE, "--scale", "20").stdout.splitlines()
    header = text[0].split(",")
    assert header[:4] == ["scene", "hand", "work", "mesh_sha256"]
    rows = [line.split(",") for line in text[1:]]
    for name in ("contacts", "sol1", "sol6"):
        i = header.index(name)
        assert [int(r[i]) for r in rows] == list(d[name])
    i = header.index("q3")
    np.testing.assert_array_equal([float(r[i]) for r in rows], d["q3"])


def test_a_grasp_is_its_sweep_row_on_a_mesh():
    r = graspsim.grasp(hand=2, work="mesh", mesh=CUBE, scale=30, pose=(5, 60, -5, 10, 20, 30))
    row = graspsim.sweep(x=5, y=60, z=-5, rx=10, ry=20, rz=30, hands=2, mesh=CUBE, scale=30,
                         frame=False)
    assert row["contacts"][0] == r.cntCONTACT
    for k in range(len(r.n)):
        assert row["sol" + str(k + 1)][0] == r.sol[k]


# (name, arguments common to the tools and Python, Python's keyword arguments)
BAD_MESHES = [
    ("no file", ["--mesh", "/nonexistent/part.stl"], dict(mesh="/nonexistent/part.stl")),
    ("open surface", ["--mesh", os.path.join(MODELS, "STL/sphereWithHole.stl")],
     dict(mesh=os.path.join(MODELS, "STL/sphereWithHole.stl"))),
    ("one triangle", ["--mesh", os.path.join(MODELS, "STL/triangle.stl")],
     dict(mesh=os.path.join(MODELS, "STL/triangle.stl"))),
    ("degenerate triangles", ["--mesh", os.path.join(MODELS, "OFF/invalid.off")],
     dict(mesh=os.path.join(MODELS, "OFF/invalid.off"))),
    ("not a mesh", ["--mesh", __file__], dict(mesh=__file__)),
    ("scale 0", ["--mesh", CUBE, "--scale", "0"], dict(mesh=CUBE, scale=0)),
    ("scale negative", ["--mesh", CUBE, "--scale", "-1"], dict(mesh=CUBE, scale=-1)),
]


@pytest.mark.parametrize("name,args,kwargs", BAD_MESHES, ids=[b[0] for b in BAD_MESHES])
def test_bad_meshes_fail_alike_in_every_front_end(name, args, kwargs):
    batch = tool_message("graspsim-batch", "--grasp", "--work", "mesh", *args)
    assert batch == tool_message("graspsim-sweep", *args), name
    if window_built():
        assert batch == tool_message("graspsim", *args), name
    for call in (lambda: graspsim.grasp(work="mesh", **kwargs),
                 lambda: graspsim.replay("", **kwargs),
                 lambda: graspsim.sweep(x=0, **kwargs)):
        with pytest.raises(ValueError) as e:
            call()
        assert str(e.value) == python_message(batch), name


def test_the_mesh_work_needs_a_mesh():
    for tool, args in (("graspsim-batch", ["--work", "mesh"]), ("graspsim", ["--work", "5"]),
                       ("graspsim-sweep", ["--works", "mesh"])):
        if tool == "graspsim" and not window_built():
            continue
        assert "mesh needs --mesh FILE" in tool_message(tool, *args)
    assert tool_message("graspsim-batch", "--scale", "2") == "--scale requires --mesh"
    # A value out of range is shown as it was written.
    for tool in ("graspsim-batch", "graspsim") if window_built() else ("graspsim-batch",):
        assert tool_message(tool, "--mesh", CUBE, "--scale", "1e7") == (
            "--scale: 1e7 is out of range (1e-06 to 1e+06)")
    with pytest.raises(ValueError, match="work: mesh needs mesh=FILE"):
        graspsim.grasp(work="mesh")
    with pytest.raises(ValueError, match="works: mesh needs mesh=FILE"):
        graspsim.sweep(x=0, works="mesh")
    with pytest.raises(ValueError, match="scale requires mesh"):
        graspsim.grasp(scale=2)


def test_a_plan_over_a_mesh_reproduces_in_the_batch_tool():
    rows = graspsim.plan(x=(-20, 20), z=(-20, 20), mesh=SPHERE, scale=20, evaluations=300,
                         starts=2, top=1, frame=False)
    assert rows["work"][0] == "mesh" and rows["mesh_sha256"][0] == graspsim.grasp(
        mesh=SPHERE, scale=20).mesh["sha256"]
    options = rows["options"][0].split()
    assert "--mesh" in options
    doc = batch_json(None, *options, "--grasp", "--quality")
    assert doc["quality"]["epsilon"] == rows["epsilon"][0]
    tool = run_tool("graspsim-plan", "--mesh", SPHERE, "--scale", "20", "--x", "-20:20",
                    "--z", "-20:20", "--evaluations", "300", "--starts", "2", "--top", "1")
    assert rows["options"][0] in tool.stdout


def test_plan_rows_keep_a_mesh_path_with_blanks_and_quotes(tmp_path):
    # The options quote such a path as a shell word, and the JSON and CSV rows stay valid.
    path = str(tmp_path / "my part's \"best\" mesh.obj")
    shutil.copy(SPHERE, path)
    args = ["--mesh", path, "--scale", "20", "--x", "-20:20", "--z", "-20:20",
            "--evaluations", "200", "--starts", "2", "--top", "1"]
    row = json.loads(run_tool("graspsim-plan", *args).stdout)
    options = shlex.split(row["options"])
    assert options[options.index("--mesh") + 1] == path
    doc = batch_json(None, *options, "--grasp", "--quality")
    assert doc["mesh"]["path"] == path and doc["quality"]["epsilon"] == row["epsilon"]
    table = list(csv.DictReader(io.StringIO(
        run_tool("graspsim-plan", *args, "--format", "csv").stdout)))
    assert [r["options"] for r in table] == [row["options"]]


@pytest.mark.parametrize("name,args,kwargs", BAD_MESHES[:3], ids=[b[0] for b in BAD_MESHES[:3]])
def test_bad_meshes_fail_alike_in_the_planner(name, args, kwargs):
    batch = tool_message("graspsim-batch", "--grasp", "--work", "mesh", *args)
    assert batch == tool_message("graspsim-plan", *args), name
    with pytest.raises(ValueError) as e:
        graspsim.plan(work="mesh", evaluations=10, **kwargs)
    assert str(e.value) == python_message(batch), name
