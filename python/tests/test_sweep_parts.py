"""Large sweeps: in chunks, stopped by Ctrl-C, in little more memory than their rows, and
a worker thread that cannot start."""

import os
import signal
import subprocess
import sys
import textwrap
import time

import numpy as np
import pandas as pd
import pytest

import graspsim

KW = dict(random=40, seed=6, y=(40.0, 90.0), rz=(0.0, 180.0), hands=[3, 2])


@pytest.mark.parametrize("chunk,shard", [(7, None), (320, None), (1000, None), (5, "1/3")])
def test_chunks_concatenate_to_the_whole_sweep(chunk, shard):
    whole = graspsim.sweep(**KW, shard=shard)
    parts = list(graspsim.sweep(**KW, shard=shard, chunk=chunk))
    assert all(isinstance(p, pd.DataFrame) and 0 < len(p) <= chunk for p in parts)
    assert len(parts) == -(-len(whole) // chunk)
    joined = pd.concat(parts, ignore_index=True)
    pd.testing.assert_frame_equal(joined, whole)


def test_chunks_as_dicts_and_checked_at_once():
    parts = list(graspsim.sweep(**KW, chunk=100, frame=False))
    assert all(isinstance(p, dict) for p in parts)
    with pytest.raises(ValueError, match="hands: 5 is out of range"):
        graspsim.sweep(hands=[5], chunk=10)  # before any chunk is asked for
    with pytest.raises(ValueError, match=r"chunk: 0 is out of range \(1 and up\)"):
        graspsim.sweep(chunk=0)


def run_python(code, **env):
    env = dict(os.environ, PYTHONDONTWRITEBYTECODE="1", **env)
    return subprocess.Popen([sys.executable, "-c", textwrap.dedent(code)], env=env,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


@pytest.mark.parametrize("how", ["whole", "in chunks"])
def test_ctrl_c_stops_a_sweep_with_keyboard_interrupt(how):
    call = ("graspsim.sweep(random=300000, hands=[3], works=['cone'], threads=2)"
            if how == "whole" else
            "[len(f) for f in graspsim.sweep(random=10**8, quality=False, threads=2, "
            "chunk=20000)]")
    p = run_python(f"""
        import graspsim
        print("ready", flush=True)
        try:
            {call}
        except KeyboardInterrupt:
            print("interrupted", flush=True)
            raise SystemExit(3)
        print("finished", flush=True)
    """)
    assert p.stdout.readline() == "ready\n"
    time.sleep(0.5)  # inside the sweep by now
    p.send_signal(signal.SIGINT)
    out, err = p.communicate(timeout=60)
    assert p.returncode == 3, err
    assert out == "interrupted\n"


def test_a_frame_takes_little_more_memory_than_its_rows():
    p = run_python("""
        import resource
        import pandas, graspsim
        graspsim.sweep(random=2, quality=False)  # the first call's own allocations
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        df = graspsim.sweep(random=12500, seed=1, y=(40, 90), quality=True, cone_edges=4)
        peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        print((peak - before) * 1024, df.memory_usage().sum())
    """)
    out, err = p.communicate(timeout=300)
    assert p.returncode == 0, err
    peak, frame = map(int, out.split())
    assert frame > 100 * 2**20
    assert peak < 1.5 * frame, (peak, frame)


def test_a_worker_thread_that_cannot_start_raises():
    p = run_python("""
        import resource
        import graspsim
        graspsim.sweep(random=2, quality=False)
        pages = int(open("/proc/self/statm").read().split()[0])
        limit = pages * resource.getpagesize() + (64 << 20)
        resource.setrlimit(resource.RLIMIT_AS, (limit, resource.RLIM_INFINITY))
        try:
            graspsim.sweep(random=4096, quality=False, threads=1024)
        except RuntimeError as e:
            print(e)
    """, MALLOC_ARENA_MAX="1")  # no arena of its own for each thread: only stacks fail
    out, err = p.communicate(timeout=120)
    assert p.returncode == 0, err
    assert out.startswith("cannot start worker thread ") and out.count("\n") == 1, out
