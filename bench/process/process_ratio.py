#!/usr/bin/env python3
"""The program as a whole process against plain C programs, run in turn.

dense:   the map at 1e5 points per decade on both grids, against a C program
         that fwrites as many 30-byte lines from memory.
default: a default run, against a C program that only starts the same
         interpreter and waits for it.
Each pair (A then B) gives a ratio of CPU time (user + system of the
child); the median of the ratios is the figure. Peak memory is the
program's largest resident set over its runs.

  process_ratio.py BUILD_DIR [--program EXE] [--runs N] [--density D ...]
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile


def usage(tools, directory, stdin_path, argv, env):
    out = subprocess.run([os.path.join(tools, "child_usage"), directory, stdin_path] + argv,
                         env=env, check=True, capture_output=True, text=True).stdout.split()
    cpu, rss, status = float(out[0]), int(out[1]), int(out[2])
    if status != 0:
        sys.exit(f"{argv[0]} exited with {status}")
    return cpu, rss


def fresh(directory):
    for name in os.listdir(directory):
        os.remove(os.path.join(directory, name))


def pairs(label, runs, a, b):
    ratios, a_cpu, b_cpu, rss = [], [], [], []
    a()  # warm-up, not counted
    b()
    for _ in range(runs):
        ca, ra = a()
        cb, _ = b()
        a_cpu.append(ca)
        b_cpu.append(cb)
        rss.append(ra)
        ratios.append(ca / cb if cb > 0 else float("inf"))
    print(f"{label}: CPU ratio median {statistics.median(ratios):.3f} "
          f"(min {min(ratios):.3f}, max {max(ratios):.3f}, {runs} pairs); "
          f"program {statistics.median(a_cpu):.3f} s, floor {statistics.median(b_cpu):.3f} s; "
          f"program peak RSS {max(rss)} kB")


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("build")
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--density", nargs="*", default=["1e5"],
                    help="points per decade for the dense map (the first is compared)")
    ap.add_argument("--skip-default", action="store_true")
    ap.add_argument("--program", help="the program to measure (default: BUILD_DIR/twophmap)")
    args = ap.parse_args()

    build = os.path.abspath(args.build)
    program = os.path.abspath(args.program) if args.program else os.path.join(build, "twophmap")
    tools = os.path.join(build, "bench", "process")
    env = dict(os.environ, COMSPEC="/bin/true")
    work = tempfile.mkdtemp(prefix="twophmap-process-")
    try:
        answers = os.path.join(work, "answers")
        os.mkdir(os.path.join(work, "run"))
        run_dir = os.path.join(work, "run")

        for i, density in enumerate(args.density):
            with open(answers, "w") as f:
                f.write(f"0,0\n5,{density}\n6,{density}\n0,0\n")

            def program_run():
                fresh(run_dir)
                return usage(tools, run_dir, answers, [program], env)

            cpu, rss = program_run()
            with open(os.path.join(run_dir, "TWOPHMAP.out"), "rb") as f:
                data = f.read()
            lines = data.count(b"\n")
            print(f"density {density}: {len(data)} bytes, {lines} lines, "
                  f"{cpu:.3f} s CPU, peak RSS {rss} kB")
            if i > 0:
                continue

            def floor_run():
                fresh(run_dir)
                return usage(tools, run_dir, "/dev/null",
                             [os.path.join(tools, "fwrite_lines"), str(lines), "TWOPHMAP.out"], env)

            pairs(f"dense map {density}", args.runs, program_run, floor_run)

        if not args.skip_default:
            with open(answers, "w") as f:
                f.write("0,0\n0,0\n")

            def default_run():
                fresh(run_dir)
                return usage(tools, run_dir, answers, [program], env)

            def start_run():
                return usage(tools, run_dir, "/dev/null", [os.path.join(tools, "spawn_wait")], env)

            pairs("default run", max(args.runs, 21), default_run, start_run)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
