#!/usr/bin/env python3
"""What operating points cost: a whole default run (the program, the
launcher gnuplot/wgnuplot.exe, twophmap-points and gnuplot drawing
TWOPHMAP.png and TWOPHMAP.svg) with N points in TWOPHMAP.pts, against the same run without
the file, in turn. The points are spread over the map and a little beyond
it, one in ten labelled. For each N: the median extra CPU time (user +
system of the whole process tree) over the pairs, and per point; the
figures for 10x more points show whether the cost grows linearly.

  points_cost.py BUILD_DIR [--runs N] [--points 1e3 1e4 1e5]

gnuplot must be installed; 1e5 points take about ten seconds a run.
"""
import argparse
import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))


def usage(tools, directory, stdin_path, argv, env):
    out = subprocess.run([os.path.join(tools, "child_usage"), directory, stdin_path] + argv,
                         env=env, check=True, capture_output=True, text=True).stdout.split()
    cpu, status = float(out[0]), int(out[2])
    if status != 0:
        sys.exit(f"{argv[0]} exited with {status}")
    return cpu


def points_text(n, seed=1):
    rng = random.Random(seed)
    lines = []
    for i in range(n):
        x = 10 ** rng.uniform(-1.8, 2.4)
        y = 10 ** rng.uniform(-2.8, 1.4)
        label = f" P{i}" if i % 10 == 0 else ""
        lines.append(f"{x:.4g} {y:.4g}{label}\n")
    return "".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=5)
    ap.add_argument("--points", nargs="*", default=["1e3", "1e4", "1e5"])
    args = ap.parse_args()
    if shutil.which("gnuplot") is None:
        sys.exit("gnuplot is not installed")

    build = os.path.abspath(args.build)
    program = os.path.join(build, "twophmap")
    tools = os.path.join(build, "bench", "process")
    env = dict(os.environ)
    for name in ("COMSPEC", "DISPLAY", "WAYLAND_DISPLAY", "TWOPHMAP_WINDOW"):
        env.pop(name, None)
    # The launcher of the source tree, and the points program it runs
    # before gnuplot from the build.
    env["PATH"] = os.path.join(SOURCE, "gnuplot") + ":" + build + ":" + env.get("PATH", "/usr/bin:/bin")
    work = tempfile.mkdtemp(prefix="twophmap-points-")
    try:
        answers = os.path.join(work, "answers")
        with open(answers, "w") as f:
            f.write("0,0\n0,0\n")
        plain_dir = os.path.join(work, "plain")
        os.mkdir(plain_dir)
        previous = None
        for text_n in args.points:
            n = int(float(text_n))
            pts_dir = os.path.join(work, f"pts{n}")
            os.mkdir(pts_dir)
            with open(os.path.join(pts_dir, "TWOPHMAP.pts"), "w") as f:
                f.write(points_text(n))

            def with_points():
                return usage(tools, pts_dir, answers, [program], env)

            def plain():
                return usage(tools, plain_dir, answers, [program], env)

            with_points()  # warm-up, not counted
            plain()
            # A launcher or points program not found still ends the run with
            # status 0: make sure both were measured drawing.
            for d, f in ((pts_dir, "TWOPHMAP.reg"), (pts_dir, "TWOPHMAP.png"), (plain_dir, "TWOPHMAP.png")):
                if not os.path.exists(os.path.join(d, f)):
                    sys.exit(f"no {f} in {d}: launcher, twophmap-points or gnuplot not found")
            extra, a_cpu, b_cpu = [], [], []
            for _ in range(args.runs):
                a = with_points()
                b = plain()
                a_cpu.append(a)
                b_cpu.append(b)
                extra.append(a - b)
            med = statistics.median(extra)
            growth = f", x{med / previous:.1f} the previous" if previous else ""
            print(f"{n} points: {med:.3f} s more CPU than the plain map (min {min(extra):.3f}, "
                  f"max {max(extra):.3f}, {args.runs} pairs), {1e6 * med / n:.0f} us a point{growth}; "
                  f"run with points {statistics.median(a_cpu):.3f} s, plain {statistics.median(b_cpu):.3f} s",
                  flush=True)
            previous = med
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
