#!/usr/bin/env python3
"""The Python module against the C++ it calls: the cost of one graspsim.grasp() call over
compute_Grasp, and a sweep from Python against graspsim-sweep. Medians of interleaved rounds.

    make bench    # builds build-bench; then, for the module of the same Release build:
    cmake --build build-bench --target _graspsim graspsim-sweep
    PYTHONPATH=build-bench/python python3 bench/python_bench.py --bin-dir build-bench
"""

import argparse
import json
import os
import statistics
import subprocess
import time
import timeit

import graspsim
from graspsim import _graspsim

WORKS = ["sphere", "cylinder", "cone", "cuboid"]


def cpp_grasp(bin_dir):
    out = subprocess.run([os.path.join(bin_dir, "graspsim-bench"),
                          "--benchmark_filter=BM_ComputeGrasp", "--benchmark_repetitions=5",
                          "--benchmark_report_aggregates_only=true", "--benchmark_format=json"],
                         capture_output=True, text=True, check=True).stdout
    t = {}
    for b in json.loads(out)["benchmarks"]:
        if b["aggregate_name"] == "median":
            t[b["run_name"].split("/")[1]] = b["real_time"] * 1e-6  # reported in us
    return t


def python_grasp(work, n):
    return min(timeit.repeat(lambda: graspsim.grasp(hand=3, work=work), number=n,
                             repeat=5)) / n


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin-dir", default="build-bench")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--poses", type=int, default=40000, help="random poses of the sweep")
    a = ap.parse_args()

    w = {name: i + 1 for i, name in enumerate(WORKS)}
    py, mod, cpp = ({k: [] for k in WORKS} for _ in range(3))
    for _ in range(a.rounds):
        c = cpp_grasp(a.bin_dir)
        for k in WORKS:
            cpp[k].append(c[k])
            py[k].append(python_grasp(k, 2000))
            mod[k].append(min(_graspsim._grasp_loop(2000, 3, w[k]) for _ in range(5)))
    print("one grasp, hand 3, default pose (us): C++ compute_Grasp | inside the module |"
          " graspsim.grasp() | call above C++")
    for k in WORKS:
        c, m, p = (statistics.median(v[k]) * 1e6 for v in (cpp, mod, py))
        print(f"  {k:9s} {c:7.2f} {m:7.2f} {p:7.2f} {p - c:+7.2f}")

    for quality, poses in ((False, a.poses), (True, max(1, a.poses // 200))):
        opts = ["--random", str(poses), "--seed", "1", "--y", "30:90", "--x", "-30:30"]
        if not quality:
            opts.append("--no-quality")
        tool_t, py_t = [], []
        for _ in range(a.rounds):
            t0 = time.perf_counter()
            subprocess.run([os.path.join(a.bin_dir, "graspsim-sweep"), "--format", "csv",
                            *opts], stdout=subprocess.DEVNULL, check=True)
            tool_t.append(time.perf_counter() - t0)
            t0 = time.perf_counter()
            rows = graspsim.sweep(random=poses, seed=1, y=(30, 90), x=(-30, 30),
                                  quality=quality, frame=False)
            py_t.append(time.perf_counter() - t0)
        n = len(rows["scene"])
        ts, tp = statistics.median(tool_t), statistics.median(py_t)
        print(f"sweep of {n} scenes{' with quality' if quality else ''}, all cores: "
              f"graspsim-sweep {n / ts:,.0f} scenes/s (process), graspsim.sweep "
              f"{n / tp:,.0f} scenes/s (call), ratio {ts / tp:.2f}")


if __name__ == "__main__":
    main()
