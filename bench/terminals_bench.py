#!/usr/bin/env python3
"""Several terminals read side by side by pelodex-cli.

Starts K terminal simulators (tools/zk_sim.py, default 5) on 127.0.0.1, each
with N punches (default 200,000) of 8 users of its own seed, answering at
once (no pacing), and the server stand-in. Then, a few times each:
  - the bare client of bench/zk_sim_serve.py pulls each terminal's table over
    TCP alone (framing only, no decoding); the slowest terminal's best time
    is the yardstick: side by side, a read cannot end before its slowest
    terminal;
  - `pelodex-cli sync --dry-run --json` over the whole tables with every
    terminal stored (the first with `settings`, the others with
    `terminals add`): the reads side by side, the merge, the classification
    and the body, of K x N punches;
  - the same with a range that picks no punch: the reads side by side and
    the merge, without the classification and the body;
  - `pelodex-cli device attendance --terminal NAME` of the slowest terminal
    alone, for comparison.
For each run it prints the wall time, the wall time as a multiple of the
yardstick, the CPU time (user + system) and the peak resident memory of the
whole process, and the memory per punch read.

Run: python3 bench/terminals_bench.py --demo-cli build/release/bin/pelodex-cli-demo \\
     --certs build/release/demo-certs [--terminals K] [--records N] [--repeat R]
(pelodex-cli-demo is built in trees with tests; it talks to the stand-in.)
"""

import argparse
import json
import os
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.join(HERE, "..")
sys.path.insert(0, HERE)
import zk_sim_serve  # noqa: E402  (the bare client)
from cli_stream_bench import run_measured  # noqa: E402


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--demo-cli", required=True, help="pelodex-cli-demo of a build with tests")
    ap.add_argument("--certs", required=True, help="the demo CA folder of that build")
    ap.add_argument("--terminals", type=int, default=5)
    ap.add_argument("--records", type=int, default=200000)
    ap.add_argument("--repeat", type=int, default=3)
    o = ap.parse_args()

    sims = []
    standin = None
    try:
        ports = []
        for k in range(o.terminals):
            sim = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "zk_sim.py"),
                                    "--exit-on-stdin-eof", "--port", "0", "--records", str(o.records),
                                    "--users", "8", "--seed", str(k + 1), "--today", "2024-03-20"],
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
            sims.append(sim)
            ports.append(json.loads(sim.stdout.readline())["tcp"])
        print("simulators: %d x %d punches on 127.0.0.1:%s"
              % (o.terminals, o.records, ",".join(map(str, ports))))

        bare = []
        for port in ports:
            walls = []
            for _ in range(o.repeat):
                c = zk_sim_serve.Tcp(port)
                t0 = time.perf_counter()
                zk_sim_serve.read_table(c, 65472)
                walls.append(time.perf_counter() - t0)
                c.s.close()
            bare.append(min(walls))
        slowest = max(range(len(bare)), key=lambda k: bare[k])
        yardstick = bare[slowest]
        print("bare client, each terminal alone (best of %d): %s s; slowest %.3f s (terminal %d)"
              % (o.repeat, " ".join("%.3f" % b for b in bare), yardstick, slowest + 1))

        home = tempfile.mkdtemp(prefix="pelodex-bench-")
        env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                   XDG_DATA_HOME=home + "/.local/share")
        os.makedirs(home + "/Documents")
        standin = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "zel_standin.py"),
                                    "--cert-dir", o.certs, "--port", "0", "--quiet"],
                                   stdout=subprocess.PIPE, text=True)
        env["PELODEX_DEMO_SERVER_PORT"] = str(json.loads(standin.stdout.readline())["port"])
        run_measured([o.demo_cli, "settings", "--ip", "127.0.0.1", "--port", str(ports[0])], env)
        for k, port in enumerate(ports[1:], start=2):
            run_measured([o.demo_cli, "terminals", "add", "T%d" % k, "--ip", "127.0.0.1", "--port",
                          str(port)], env)
        run_measured([o.demo_cli, "login", "--email", "admin@demo.pelodex.test"], env, "demo-password\n")

        punches = o.terminals * o.records

        def report(name, argv, read):
            for _ in range(o.repeat):
                wall, cpu, rss = run_measured(argv, env)
                print("%-44s wall %.3f s (%.2fx slowest bare), CPU %.3f s, peak %.1f MiB (%.0f B/punch)"
                      % (name, wall, wall / yardstick, cpu, rss, rss * 1048576 / read))

        report("pelodex-cli sync --dry-run --json (%d terminals)" % o.terminals,
               [o.demo_cli, "sync", "--from", "2000-01-01", "--to", "2030-12-31", "--json", "--dry-run"],
               punches)
        # The same read and merge with a range that picks no punch: what the
        # reads side by side cost without the classification and the body.
        report("pelodex-cli sync --dry-run, no day picked",
               [o.demo_cli, "sync", "--from", "2030-01-01", "--to", "2030-01-01", "--json", "--dry-run"],
               punches)
        name = "Terminal 1" if slowest == 0 else "T%d" % (slowest + 1)
        report("pelodex-cli device attendance --terminal (1)",
               [o.demo_cli, "device", "attendance", "--terminal", name], o.records)
    finally:
        if standin:
            standin.terminate()
            standin.wait(10)
        for sim in sims:
            sim.stdin.close()
        for sim in sims:
            sim.wait(10)


if __name__ == "__main__":
    main()
