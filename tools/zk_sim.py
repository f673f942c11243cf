#!/usr/bin/env python3
"""Simulated ZKTeco time-clock terminal for Pelodex tests and demos.

The simulator plays the terminal side of the LAN protocol on loopback only:
it accepts command packets over TCP and UDP, answers them as a terminal
does (sessions, authorisation, counters, buffered reads of the user and
attendance tables), checks every request it receives, and can be told to
misbehave in scripted ways so that the client's error paths can be
exercised.  The code lives in the package tools/zksim/; run
`zk_sim.py --help` for the options.

On start-up the first line on stdout is a JSON object with the ports, e.g.
{"host": "127.0.0.1", "tcp": 41234, "udp": 41235, "users": 12, "records": 1100}
Then the simulator runs until SIGTERM/SIGINT (or stdin EOF with
--exit-on-stdin-eof).

Only the Python 3 standard library is used.
"""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

from zksim.cli import main  # noqa: E402

if __name__ == "__main__":
    sys.exit(main())
