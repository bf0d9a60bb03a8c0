#!/usr/bin/env python3
"""Sweeps the work's position over a grid in front of the palm and draws the grasp quality
(epsilon, 0 where the grasp is not force closure) as one map per work; a scene that no hand
can be in (the work in the palm or in the open hand) is left blank.

    PYTHONPATH=build/python python3 examples/python/quality_map.py --out quality_map.png
"""

import argparse

import matplotlib

matplotlib.use("Agg")
import matplotlib.pyplot as plt  # noqa: E402
import numpy as np  # noqa: E402

import graspsim  # noqa: E402


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--hand", type=int, default=3, help="hand type 1..4 (default 3)")
    ap.add_argument("--step", type=float, default=2.0, help="grid step in mm (default 2)")
    ap.add_argument("--mu", type=float, default=0.5, help="friction coefficient (default 0.5)")
    ap.add_argument("--out", default="quality_map.png", help="the PNG to write")
    a = ap.parse_args()

    x, y = (-30.0, 30.0, a.step), (30.0, 90.0, a.step)
    rows = graspsim.sweep(x=x, y=y, hands=[a.hand], mu=a.mu)  # one row per scene
    xs = np.unique(rows["x"])
    ys = np.unique(rows["y"])

    top = max(float(np.nanmax(rows["epsilon"])), 1e-3)  # one colour scale for every map
    fig, axes = plt.subplots(1, 4, figsize=(16, 4.4), sharey=True, constrained_layout=True)
    for ax, work in zip(axes, graspsim.WORKS):
        w = rows[rows["work"] == work]
        eps = np.full((len(ys), len(xs)), np.nan)
        real = ~(w["palm_overlap"] | w["hand_overlap"])
        eps[np.searchsorted(ys, w["y"]), np.searchsorted(xs, w["x"])] = w["epsilon"].where(real)
        held = w["force_closure"].fillna(False).mean()
        im = ax.imshow(eps, origin="lower", cmap="viridis", vmin=0.0, vmax=top,
                       extent=(xs[0] - a.step / 2, xs[-1] + a.step / 2,
                               ys[0] - a.step / 2, ys[-1] + a.step / 2))
        ax.set_title(f"{work}: held in {held:.0%}")
        ax.set_xlabel("work x (mm)")
    axes[0].set_ylabel("work y (mm)")
    fig.colorbar(im, ax=axes, shrink=0.9, label="epsilon (0: not force closure)")
    fig.suptitle(f"Grasp quality over the work position: hand {a.hand}, mu {a.mu:g}, "
                 f"each work at its default attitude")
    fig.savefig(a.out, dpi=80)
    print(f"{len(rows)} scenes, map written to {a.out}")


if __name__ == "__main__":
    main()
