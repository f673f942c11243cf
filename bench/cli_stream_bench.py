#!/usr/bin/env python3
"""pelodex-cli on a large attendance table, against a bare client.

Starts the terminal simulator (tools/zk_sim.py) on 127.0.0.1 with N punches
(default 200,000) of 8 users, then, a few times each:
  - the bare client of bench/zk_sim_serve.py pulls the attendance table over
    TCP (framing only, no decoding): its wall time is the yardstick;
  - `pelodex-cli device attendance` reads and prints the table as JSON;
  - with --demo-cli (pelodex-cli-demo of a build with tests, which talks to
    the server stand-in on 127.0.0.1:48443), `pelodex-cli sync --json
    --dry-run` over the whole table in a temporary home, then the same
    with the upload.
For each run of the program it prints the wall time, the CPU time (user +
system) and the peak resident memory of the whole process, and the wall time
as a multiple of the bare client's best.

Run: python3 bench/cli_stream_bench.py --bin build/release/bin [--records N]
     [--repeat K] [--demo-cli build/dev/bin/pelodex-cli-demo --certs DIR]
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


def run_measured(argv, env=None, stdin_text=None):
    """Runs argv with stdout to /dev/null; gives (exit code, wall s, CPU s,
    peak RSS MiB) of that one child."""
    t0 = time.perf_counter()
    # Standard error goes to a file: a sync of a large table writes tens of
    # thousands of notes there, more than a pipe holds while nobody reads it.
    with open(os.devnull, "wb") as devnull, tempfile.TemporaryFile() as errors:
        p = subprocess.Popen(argv, stdout=devnull, stderr=errors,
                             stdin=subprocess.PIPE if stdin_text else subprocess.DEVNULL, env=env)
        if stdin_text:
            p.stdin.write(stdin_text.encode())
            p.stdin.close()
        _, status, usage = os.wait4(p.pid, 0)
        wall = time.perf_counter() - t0
        errors.seek(0)
        err = errors.read().decode(errors="replace")
    p.returncode = os.waitstatus_to_exitcode(status)
    if p.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(argv), p.returncode, err))
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024.0


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--bin", required=True, help="folder with pelodex-cli")
    ap.add_argument("--records", type=int, default=200000)
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--demo-cli", help="pelodex-cli-demo, for the sync run")
    ap.add_argument("--certs", help="the demo CA folder of that build")
    o = ap.parse_args()

    sim = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "zk_sim.py"),
                            "--exit-on-stdin-eof", "--records", str(o.records), "--users", "8",
                            "--today", "2024-03-20"],
                           stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    info = json.loads(sim.stdout.readline())
    port = info["tcp"]
    print("simulator: %d punches on 127.0.0.1:%d" % (info["records"], port))
    standin = None
    try:
        bare = []
        for _ in range(o.repeat):
            c = zk_sim_serve.Tcp(port)
            t0 = time.perf_counter()
            size = zk_sim_serve.read_table(c, 65472)
            bare.append(time.perf_counter() - t0)
            c.s.close()
        best = min(bare)
        print("bare client (framing only): %d bytes, wall %s s (best %.3f)"
              % (size, " ".join("%.3f" % w for w in bare), best))

        def report(name, argv, env=None, stdin_text=None):
            for _ in range(o.repeat):
                wall, cpu, rss = run_measured(argv, env, stdin_text)
                print("%-34s wall %.3f s (%.2fx bare), CPU %.3f s, peak %.1f MiB"
                      % (name, wall, wall / best, cpu, rss))

        cli = os.path.join(o.bin, "pelodex-cli")
        report("pelodex-cli device attendance",
               [cli, "device", "attendance", "--ip", "127.0.0.1", "--port", str(port)])

        if o.demo_cli:
            home = tempfile.mkdtemp(prefix="pelodex-bench-")
            env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                       XDG_DATA_HOME=home + "/.local/share")
            os.makedirs(home + "/Documents")
            standin = subprocess.Popen([sys.executable, os.path.join(ROOT, "tools", "zel_standin.py"),
                                        "--cert-dir", o.certs, "--port", "48443", "--quiet"],
                                       stdout=subprocess.PIPE, text=True)
            standin.stdout.readline()
            run_measured([o.demo_cli, "settings", "--ip", "127.0.0.1", "--port", str(port)], env)
            run_measured([o.demo_cli, "login", "--email", "admin@demo.pelodex.test"], env,
                         "demo-password\n")
            report("pelodex-cli sync --json --dry-run",
                   [o.demo_cli, "sync", "--from", "2000-01-01", "--to", "2030-12-31", "--json",
                    "--dry-run"], env)
            # The same with the upload: its wall time is mostly the stand-in
            # (Python) taking in the body.
            report("pelodex-cli sync --json (uploads)",
                   [o.demo_cli, "sync", "--from", "2000-01-01", "--to", "2030-12-31", "--json"], env)
    finally:
        if standin:
            standin.terminate()
            standin.wait(10)
        sim.stdin.close()
        sim.wait(10)


if __name__ == "__main__":
    main()
