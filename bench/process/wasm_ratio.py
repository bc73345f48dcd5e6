#!/usr/bin/env python3
"""The WebAssembly module under Node against the native program, run in turn.

dense: the map at 1e5 points per decade on both grids (36 MB of
       TWOPHMAP.out; --density 1e6 gives 360 MB, where the start-up
       counts little); start: the same two stopped at the first menu,
       which is Node's start-up and the module's compilation; node: Node
       alone (`node -e 0`), the part of the start that no module can save.
Each pair (module then native) gives a ratio of CPU time (user + system of
the child, Node's compiler threads included); the median of the ratios is
the figure.

  wasm_ratio.py [--module build-wasm/twophmap.wasm] [--native build/twophmap]
                [--runs N] [--density D]
"""
import argparse
import os
import resource
import statistics
import subprocess
import tempfile

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))


def cpu_of(argv, answers, directory):
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    subprocess.run(argv, input=answers, cwd=directory, stdout=subprocess.DEVNULL, check=True,
                   env=dict(os.environ, COMSPEC="/bin/true"))
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def pairs(label, runs, module, native, answers, directory):
    wasm = ["node", "--no-warnings", os.path.join(ROOT, "tools", "wasi-run.mjs"), module]
    ratios, a, b = [], [], []
    for i in range(runs + 1):
        ca = cpu_of(wasm, answers, directory)
        cb = cpu_of([native], answers, directory)
        if i == 0:
            continue  # warm-up
        a.append(ca)
        b.append(cb)
        ratios.append(ca / cb if cb > 0 else float("inf"))
    print(f"{label}: CPU ratio median {statistics.median(ratios):.2f} "
          f"(min {min(ratios):.2f}, max {max(ratios):.2f}, {runs} pairs); "
          f"module {statistics.median(a):.3f} s, native {statistics.median(b):.3f} s")
    return statistics.median(a), statistics.median(b)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--module", default=os.path.join(ROOT, "build-wasm", "twophmap.wasm"))
    ap.add_argument("--native", default=os.path.join(ROOT, "build", "twophmap"))
    ap.add_argument("--runs", type=int, default=11)
    ap.add_argument("--density", default="1e5")
    args = ap.parse_args()
    args.module, args.native = os.path.abspath(args.module), os.path.abspath(args.native)
    with tempfile.TemporaryDirectory() as d:
        dense = f"0,0\n5,{args.density}\n6,{args.density}\n0,0\n".encode()
        wa, na = pairs(f"dense ({args.density} per decade)", args.runs, args.module, args.native, dense, d)
        ws, ns = pairs("start (stop at the first menu)", args.runs, args.module, args.native, b"-1,0\n", d)
        nodes = []
        for i in range(args.runs + 1):
            c = cpu_of(["node", "-e", "0"], b"", d)
            if i > 0:
                nodes.append(c)
        print(f"node alone (node -e 0): {statistics.median(nodes):.3f} s")
        if na - ns > 0:
            print(f"dense less start: CPU ratio {(wa - ws) / (na - ns):.2f} "
                  f"(module {wa - ws:.3f} s, native {na - ns:.3f} s)")


if __name__ == "__main__":
    main()
