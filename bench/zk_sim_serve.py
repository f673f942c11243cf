#!/usr/bin/env python3
"""How fast the terminal simulator serves a large attendance table.

Starts tools/zk_sim.py on 127.0.0.1 with --records N (default 200,000),
then pulls the attendance table with a bare client (framing only, no
decoding) over TCP and over UDP, a few times each, and prints the wall
time of each read and the simulator's CPU time spent serving it.

Run: python3 bench/zk_sim_serve.py [--records N] [--repeat K] [sim options...]
"""

import argparse
import json
import os
import socket
import struct
import subprocess
import sys
import time

SIM = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tools",
                   "zk_sim.py")
HOST = "127.0.0.1"
TICK = os.sysconf("SC_CLK_TCK")


def chksum(data):
    return (65534 - int.from_bytes(data, "little") % 65535) % 65535


def request(cmd, sid, held, payload=b""):
    raw = struct.pack("<HHHH", cmd, 0, sid, held) + payload
    return struct.pack("<HHHH", cmd, chksum(raw), sid, (held + 1) % 65535) + payload


class Tcp:
    def __init__(self, port):
        self.s = socket.create_connection((HOST, port))
        self.s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = bytearray()
        self.pos = 0
        self.sid, self.held = 0, 65534

    def ask(self, cmd, payload=b""):
        p = request(cmd, self.sid, self.held, payload)
        self.s.sendall(struct.pack("<HHI", 0x5050, 0x7D82, len(p)) + p)

    def take(self, n):
        while len(self.buf) - self.pos < n:
            if self.pos > (1 << 20):
                del self.buf[:self.pos]
                self.pos = 0
            self.buf += self.s.recv(1 << 20)
        out = memoryview(self.buf)[self.pos:self.pos + n]
        self.pos += n
        return bytes(out)

    def packet(self):
        n = struct.unpack_from("<I", self.take(8), 4)[0]
        p = self.take(n)
        self.held = struct.unpack_from("<H", p, 6)[0]
        return p

    def read_slice(self, start, n):
        self.ask(1504, struct.pack("<II", start, n))
        self.packet()
        got = 0
        while True:
            p = self.packet()
            if struct.unpack_from("<H", p)[0] != 1501:
                return got
            got += len(p) - 8


class Udp:
    def __init__(self, port):
        self.s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.s.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 1 << 21)
        self.s.bind((HOST, 0))
        self.s.settimeout(5)
        self.addr = (HOST, port)
        self.sid, self.held = 0, 65534

    def ask(self, cmd, payload=b""):
        self.s.sendto(request(cmd, self.sid, self.held, payload), self.addr)

    def packet(self):
        p = self.s.recv(65535)
        self.held = struct.unpack_from("<H", p, 6)[0]
        return p

    def read_slice(self, start, n):
        self.ask(1504, struct.pack("<II", start, n))
        self.packet()
        got = 0
        while True:
            p = self.packet()
            if struct.unpack_from("<H", p)[0] != 1501:
                return got
            got += len(p) - 8


def read_table(c, slice_max):
    c.ask(1000)
    c.sid = struct.unpack_from("<H", c.packet(), 4)[0]
    c.ask(1503, struct.pack("<BHII", 1, 13, 0, 0))
    size = struct.unpack_from("<I", c.packet(), 9)[0]
    got = 0
    for start in range(0, size, slice_max):
        got += c.read_slice(start, min(slice_max, size - start))
    assert got == size, (got, size)
    c.ask(1502)
    c.packet()
    c.ask(1001)
    c.packet()
    return size


def cpu_seconds(pid):
    with open("/proc/%d/stat" % pid) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICK


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--records", type=int, default=200000)
    ap.add_argument("--repeat", type=int, default=3)
    o, sim_args = ap.parse_known_args()
    began = time.monotonic()
    p = subprocess.Popen([sys.executable, SIM, "--exit-on-stdin-eof",
                          "--records", str(o.records), "--today", "2026-12-01",
                          *sim_args],
                         stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    info = json.loads(p.stdout.readline())
    print("simulator start-up with %d punches: %.2f s wall, %.2f s CPU"
          % (info["records"], time.monotonic() - began, cpu_seconds(p.pid)))
    try:
        for name, make, slice_max in (("tcp", lambda: Tcp(info["tcp"]), 65472),
                                      ("udp", lambda: Udp(info["udp"]), 16384)):
            for _ in range(o.repeat):
                c = make()
                cpu0 = cpu_seconds(p.pid)
                t0 = time.perf_counter()
                size = read_table(c, slice_max)
                wall = time.perf_counter() - t0
                cpu = cpu_seconds(p.pid) - cpu0
                c.s.close()
                print("%s: %d bytes in %.3f s wall, simulator CPU %.3f s"
                      % (name, size, wall, cpu))
    finally:
        p.stdin.close()
        p.wait(10)


if __name__ == "__main__":
    main()
