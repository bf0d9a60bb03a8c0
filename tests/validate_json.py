#!/usr/bin/python3
"""Validates real documents of graspsim-batch and rows of graspsim-sweep and graspsim-plan
against the schemas in docs/, and checks that the schemas reject what they must and that
docs/json.md names every member they describe.

usage: validate_json.py BATCH_BIN SWEEP_BIN DOCS_DIR [PLAN_BIN]
"""
import json
import re
import subprocess
import sys

import jsonschema

from checks import check, finish

BATCH, SWEEP, DOCS = sys.argv[1:4]
# A closed sphere of the test models installed with the build packages.
MESH = "/usr/share/assimp/models/OBJ/empty_mat.obj"
PLAN = sys.argv[4] if len(sys.argv) > 4 else None


def run(cmd):
    r = subprocess.run(cmd, capture_output=True, text=True, stdin=subprocess.DEVNULL)
    if r.returncode != 0:
        raise SystemExit(f"{' '.join(cmd)}: exit {r.returncode}: {r.stderr}")
    return r.stdout


def validator(name):
    with open(f"{DOCS}/{name}") as f:
        schema = json.load(f)
    jsonschema.Draft202012Validator.check_schema(schema)
    return schema, jsonschema.Draft202012Validator(schema)


def errors(v, doc):
    return [f"{'/'.join(map(str, e.path))}: {e.message}" for e in v.iter_errors(doc)]


batch_schema, batch = validator("batch.schema.json")
row_schema, row = validator("sweep-row.schema.json")

# Batch documents: the start-up state, the default grasps, quality, ESC, a grasp that cannot
# run, turned and moved works, keys of every mode.
cases = [
    [],
    ["--grasp"],
    ["--work", "sphere", "--grasp", "--quality"],
    ["--work", "cylinder", "--pose", "-40,60,5,10,80,95", "--grasp", "--quality", "--mu", "0.2"],
    ["--work", "cone", "--pose", "-30,68,0,0,100,90", "--grasp", "--quality"],
    ["--work", "4", "--pose", "5,50,-8,12,-7,33", "--grasp", "--quality", "--cone-edges", "12"],
    ["--hand", "1", "--work", "1", "--grasp", "--quality"],  # a first joint inside the work
    ["--hand", "2", "--init", "0.1,-0.2", "--grasp"],
    ["--keys", "I\\eW1"],
    ["--keys", "HWMJIAss2pxXyYzZ"],
    ["--work", "cuboid", "--size", "30,20,150", "--grasp", "--quality"],
    ["--size", "1,5.5", "--grasp"],
    ["--work", "mesh", "--mesh", MESH, "--scale", "20", "--grasp", "--quality"],
    ["--mesh", MESH, "--keys", "W5Assssss"],
]
docs = []
for args in cases:
    doc = json.loads(run([BATCH, "--json", "--quiet"] + args))
    docs.append(doc)
    e = errors(batch, doc)
    check(not e, f"batch {args}: {e[:3]}")

# Sweep rows: grid and random poses, every work and hand, with and without the quality.
sweeps = [
    ["--x", "-20:20:20", "--rz", "0:90:45"],
    ["--random", "40", "--seed", "5", "--x", "-30:30", "--y", "30:90", "--rx", "-90:90",
     "--ry", "-90:90", "--rz", "-180:180", "--volume", "--cone-edges", "4"],
    ["--random", "100", "--seed", "6", "--x", "-40:40", "--z", "-30:30", "--rx", "-180:180",
     "--no-quality"],
    ["--works", "cylinder,cone", "--size", "20:40:20,60:100:40", "--hands", "3"],
    ["--random", "8", "--works", "sphere", "--size", "1:500", "--no-quality"],
    ["--mesh", MESH, "--scale", "20", "--works", "sphere,mesh", "--x", "-20:20:20"],
]
rows = []
for args in sweeps:
    for line in run([SWEEP] + args).splitlines():
        r = json.loads(line)
        rows.append(r)
        e = errors(row, r)
        check(not e, f"sweep {args} scene {r.get('scene')}: {e[:3]}")
check(any(not r["allowed"] for r in rows), "some sweep row has a grasp that cannot run")
check(any("volume" in r for r in rows) and any("epsilon" not in r for r in rows),
      "rows with the volume and rows without the quality were validated")

# The schemas are strict: they reject an unknown member, a wrong type, a wrong length.
bad_doc = dict(docs[2], extra=1)
check(errors(batch, bad_doc), "batch schema rejects an unknown member")
bad_doc = json.loads(json.dumps(docs[2]))
bad_doc["steps"][0]["sol"] = "1"
check(errors(batch, bad_doc), "batch schema rejects a code as a string")
bad_doc = json.loads(json.dumps(docs[2]))
del bad_doc["quality_point"]
check(errors(batch, bad_doc), "batch schema wants quality_point with quality")
allowed = next(r for r in rows if r["allowed"])
bad_row = dict(allowed, sol=allowed["sol"][:5])
check(errors(row, bad_row), "row schema wants six steps of a grasp that ran")
bad_row = dict(allowed, work="ball")
check(errors(row, bad_row), "row schema rejects an unknown work")
sphere = next(r for r in rows if r["work"] == "sphere")
check(errors(row, dict(sphere, aCyl=50)), "row schema rejects another work's dimension")
check(errors(row, {k: v for k, v in sphere.items() if k != "aSph"}),
      "row schema wants the row's work's dimensions")
mesh_row = next(r for r in rows if r["work"] == "mesh")
check(errors(row, {k: v for k, v in mesh_row.items() if k != "mesh_sha256"}),
      "row schema wants a mesh row's hash")
mesh_doc = next(d for d in docs if "mesh" in d)
check(any("mesh_element" in s for s in mesh_doc["steps"]), "a mesh step names its element")

# Plan rows: the plan's members, then a sweep row of the grasp's scene.
plan_schema, plan = validator("plan-row.schema.json")
if PLAN:
    out = run([PLAN, "--work", "cuboid", "--x", "-20:20", "--y", "30:70", "--rz", "-180:180",
               "--evaluations", "600", "--starts", "2", "--top", "2", "--cone-edges", "4"])
    plan_rows = [json.loads(line) for line in out.splitlines()]
    check(len(plan_rows) == 2, "the plan printed its two grasps")
    for r in plan_rows:
        e = errors(plan, r)
        check(not e, f"plan row {r.get('rank')}: {e[:3]}")
        keys = list(r)
        check(keys[:4] == ["rank", "evaluations", "score", "options"], "plan members come first")
        e = errors(row, {k: v for k, v in r.items() if k not in keys[:4]})
        check(not e, f"plan row {r.get('rank')} as a sweep row: {e[:3]}")
    check(errors(plan, dict(plan_rows[0], options="--pose 1")), "plan schema checks options")

# Every member the schemas describe is named in the reference.
with open(f"{DOCS}/json.md") as f:
    named = set(re.findall(r"`([A-Za-z_0-9]+)`", f.read()))


def members(schema):
    out = set()
    if isinstance(schema, dict):
        for k, v in schema.get("properties", {}).items():
            out.add(k)
            out |= members(v)
        for v in schema.values():
            if isinstance(v, (dict, list)):
                out |= members(v)
    elif isinstance(schema, list):
        for v in schema:
            out |= members(v)
    return out


for m in sorted(members(batch_schema) | members(row_schema) | members(plan_schema)):
    check(m in named, f"json.md names `{m}`")

finish()
