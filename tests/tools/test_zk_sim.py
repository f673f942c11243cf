"""Smoke tests of tools/zk_sim.py, driven by a small independent client.

Run: python3 -m unittest tests/tools/test_zk_sim.py -v
"""

import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SIM = os.path.join(os.path.dirname(os.path.abspath(__file__)),
                   "..", "..", "tools", "zk_sim.py")
HOST = "127.0.0.1"


# ---------------------------------------------------------------------------
# Minimal client side of the protocol

def chksum(data):
    s = 0
    for i in range(0, len(data) - 1, 2):
        s += data[i] + 256 * data[i + 1]
        if s > 65535:
            s -= 65535
    if len(data) % 2:
        s += data[-1]
    while s > 65535:
        s -= 65535
    return (65534 - s) % 65535


def request(cmd, sid, held, payload=b""):
    """Packet for `cmd` built from the held counter, as a client sends it."""
    raw = struct.pack("<HHHH", cmd, 0, sid, held) + payload
    nxt = held + 1
    if nxt >= 65535:
        nxt -= 65535
    return struct.pack("<HHHH", cmd, chksum(raw), sid, nxt) + payload


def top(packet, marker=b"\x50\x50\x82\x7d"):
    return marker + struct.pack("<I", len(packet)) + packet


def key(sid):
    c = bytearray(struct.pack("<I", sid))
    c = bytes(a ^ b for a, b in zip(c, b"ZKSO"))
    d = c[2:] + c[:2]
    return bytes([d[0] ^ 0x32, d[1] ^ 0x32, 0x32, d[3] ^ 0x32])


def header(packet):
    return struct.unpack_from("<HHHH", packet)


class Tcp:
    """Reads the byte stream packet by packet, remembering the units."""

    def __init__(self, port):
        self.s = socket.create_connection((HOST, port), timeout=5)
        self.buf = b""
        self.units = []

    def send(self, packet):
        self.s.sendall(top(packet))

    def _fill(self, n):
        while len(self.buf) < n:
            unit = self.s.recv(1 << 20)
            if not unit:
                raise EOFError("connection closed")
            self.units.append(len(unit))
            self.buf += unit

    def raw(self, n):
        self._fill(n)
        out, self.buf = self.buf[:n], self.buf[n:]
        return out

    def packet(self):
        """(top marker bytes, packet)."""
        t = self.raw(8)
        return t[:4], self.raw(struct.unpack_from("<I", t, 4)[0])

    def close(self):
        self.s.close()


class Udp:
    def __init__(self, port):
        self.s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.s.bind((HOST, 0))
        self.s.settimeout(5)
        self.addr = (HOST, port)

    def send(self, packet):
        self.s.sendto(packet, self.addr)

    def packet_from(self):
        return self.s.recvfrom(65535)

    def packet(self):
        return self.packet_from()[0]

    def close(self):
        self.s.close()


class Sim:
    def __init__(self, *args):
        self.p = subprocess.Popen(
            [sys.executable, SIM, "--exit-on-stdin-eof", *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
        self.info = json.loads(self.p.stdout.readline())

    def stop(self):
        self.p.stdin.close()
        try:
            self.p.wait(5)
        except subprocess.TimeoutExpired:
            self.p.terminate()
            self.p.wait(5)
        self.p.stdout.close()


class SimCase(unittest.TestCase):
    def sim(self, *args):
        s = Sim(*args)
        self.addCleanup(s.stop)
        return s

    def tcp(self, sim):
        c = Tcp(sim.info["tcp"])
        self.addCleanup(c.close)
        return c

    def udp(self, sim):
        c = Udp(sim.info["udp"])
        self.addCleanup(c.close)
        return c


def read_table_tcp(c, sid, table, slice_max=65472):
    """Buffered read over TCP (follows mode); returns (table bytes, #packets)."""
    c.send(request(1503, sid, 10, struct.pack("<BHII", 1, table, 0, 0)))
    _m, rep = c.packet()
    if header(rep)[0] == 1501:
        return rep[8:], 1
    size = struct.unpack_from("<I", rep, 9)[0]
    out, packets = b"", 1
    for start in range(0, size, slice_max):
        n = min(slice_max, size - start)
        c.send(request(1504, sid, 10, struct.pack("<II", start, n)))
        units_before = len(c.units)
        _m, rep = c.packet()
        # The first unit of the answer holds the whole 1500 reply.
        assert c.units[units_before] >= 24, c.units[units_before:]
        assert header(rep)[0] == 1500 and struct.unpack_from("<I", rep, 8)[0] == n
        got = b""
        while True:
            marker, pkt = c.packet()
            packets += 1
            assert marker == b"\x50\x50\x82\x7d"
            if header(pkt)[0] != 1501:
                assert header(pkt)[0] == 2000 and len(pkt) == 8
                break
            got += pkt[8:]
        assert len(got) == n
        out += got
        packets += 1
    return out, packets


def read_table_udp(c, sid, table):
    c.send(request(1503, sid, 10, struct.pack("<BHII", 1, table, 0, 0)))
    rep = c.packet()
    if header(rep)[0] == 1501:
        return rep[8:]
    assert header(rep)[0] == 2000
    size = struct.unpack_from("<I", rep, 9)[0]
    out = b""
    for start in range(0, size, 16384):
        n = min(16384, size - start)
        c.send(request(1504, sid, 10, struct.pack("<II", start, n)))
        rep = c.packet()
        assert header(rep)[0] == 1500 and struct.unpack_from("<I", rep, 8)[0] == n
        while True:
            d = c.packet()
            if header(d)[0] != 1501:
                assert header(d)[0] == 2000
                break
            assert len(d) - 8 <= 1024
            out += d[8:]
    return out


def open_session(c):
    c.send(request(1000, 0, 65534))
    rep = c.packet()[1] if isinstance(c, Tcp) else c.packet()
    return header(rep)


# ---------------------------------------------------------------------------

class SessionTest(SimCase):
    def test_first_packet_bytes_of_the_client_helper(self):
        # Guards the helper itself against the known first packet.
        self.assertEqual(request(1000, 0, 65534).hex(), "e80317fc00000000")

    def test_open_without_auth_echoes_and_records(self):
        rec = os.path.join(tempfile.mkdtemp(), "rec.jsonl")
        sim = self.sim("--session-id", "4660", "--record", rec)
        c = self.tcp(sim)
        code, chk, sid, rid = open_session(c)
        self.assertEqual((code, sid, rid), (2000, 4660, 0))
        # The reply's checksum is built like a request's (counter before advance).
        self.assertEqual(chk, chksum(struct.pack("<HHHH", 2000, 0, 4660, 65534)))

        bad = bytearray(request(50, sid, 0))
        bad[2] ^= 1
        c.send(bytes(bad))
        code, *_ = header(c.packet()[1])
        self.assertEqual(code, 2000)
        c.send(request(1001, sid, 1, b"\x07"))
        self.assertEqual(header(c.packet()[1])[0], 2000)

        with open(rec) as f:
            lines = [json.loads(l) for l in f]
        self.assertEqual([(l["command"], l["checksum_ok"], l["reply_id"])
                          for l in lines],
                         [(1000, True, 0), (50, False, 1), (1001, True, 2)])
        self.assertTrue(all(l["transport"] == "tcp" and l["tcp_top_ok"]
                            and l["dir"] == "in" for l in lines))
        self.assertEqual(lines[2]["session_id"], 4660)
        self.assertEqual(lines[2]["payload"], "07")

    def test_auth(self):
        cases = [  # sim flags, key offset, authorize reply, counters reply
            ((), 0, 2000, 2000),
            ((), 0x100, 2005, 2005),    # only the high byte reaches the key
            (("--refuse-auth",), 0, 2005, 2005),
        ]
        for flags, off, want_auth, want_next in cases:
            with self.subTest(flags=flags, off=off):
                sim = self.sim("--require-auth", *flags)
                c = self.udp(sim)
                code, _k, sid, rid = open_session(c)
                self.assertEqual(code, 2005)
                self.assertNotEqual(sid, 0)
                c.send(request(1102, sid, rid, key(sid + off)))
                self.assertEqual(header(c.packet())[0], want_auth)
                c.send(request(50, sid, 1))
                self.assertEqual(header(c.packet())[0], want_next)


class TransferTest(SimCase):
    def test_split_tcp_and_udp_follows_read_the_same_tables(self):
        dump = os.path.join(tempfile.mkdtemp(), "data.json")
        sim = self.sim("--tcp-delivery", "split", "--tcp-data-max", "20000",
                       "--dump-data", dump, "--today", "2024-03-20")
        with open(dump) as f:
            data = json.load(f)
        self.assertEqual(sim.info["records"], len(data["attendance"]))

        t = self.tcp(sim)
        sid = open_session(t)[2]
        t.send(request(50, sid, 0))
        counters = t.packet()[1][8:]
        self.assertEqual(len(counters), 92)
        users, records = struct.unpack_from("<i", counters, 16)[0], \
            struct.unpack_from("<i", counters, 32)[0]
        self.assertEqual((users, records), (12, len(data["attendance"])))

        att_tcp, packets = read_table_tcp(t, sid, 13, slice_max=30000)
        # Split delivery: many more reads than packets, some of one byte.
        self.assertGreater(len(t.units), packets)
        self.assertIn(1, t.units)
        u = self.udp(sim)
        usid = open_session(u)[2]
        att_udp = read_table_udp(u, usid, 13)
        self.assertEqual(att_tcp, att_udp)

        total = struct.unpack_from("<I", att_tcp)[0]
        self.assertEqual(total, len(att_tcp) - 4)
        self.assertEqual(total // records, 40)
        first = data["attendance"][0]
        uid, uidtext, state, _t, typ = struct.unpack_from("<H24sBIB", att_tcp, 4)
        self.assertEqual((uid, uidtext.rstrip(b"\0").decode(), state, typ),
                         (first["uid"], first["userId"], first["state"],
                          first["type"]))
        users_tbl = read_table_tcp(t, sid, 9)[0]        # 868 bytes: inline
        self.assertEqual(len(users_tbl), 4 + 12 * 72)
        self.assertEqual(users_tbl[4 + 11:4 + 20], b"Ana Lopez")

    def test_layouts_from_data_file(self):
        d = tempfile.mkdtemp()
        path = os.path.join(d, "in.json")
        doc = {"users": [{"uid": 7, "userId": "1234", "name": "Zoe Long Name",
                          "privilege": 14, "password": "99", "cardNo": 5,
                          "groupId": "3"}],
               "attendance": [{"uid": 7, "userId": "1234", "state": 1,
                               "type": 4, "timestamp": "2024-03-15T08:30:45"}]}
        with open(path, "w") as f:
            json.dump(doc, f)
        t = "b5f95e2e"   # encoded 2024-03-15 08:30:45
        cases = [  # flags, table, expected table (after the size word), hex
            (("--user-layout", "28"), 9,
             "0700" "0e" "3939000000" "5a6f65204c6f6e67" "05000000" "03" "000000"
             "d2040000"),
            (("--attendance-layout", "8"), 13, "0700" "01" + t + "04"),
            (("--attendance-layout", "16"), 13,
             "d2040000" + t + "01" "04" + "00" * 6),
            (("--attendance-layout", "48"), 13,
             "0700" + "31323334".ljust(48, "0") + "01" + t + "04" + "00" * 16),
        ]
        for flags, table, want in cases:
            with self.subTest(flags=flags):
                sim = self.sim("--data", path, *flags)
                c = self.tcp(sim)
                sid = open_session(c)[2]
                got = read_table_tcp(c, sid, table)[0]
                self.assertEqual(struct.unpack_from("<I", got)[0], len(want) // 2)
                self.assertEqual(got[4:].hex(), want)

    def test_damaged_first_attempt_then_good(self):
        for mode in ("fail", "bad-ack", "bad-top"):
            with self.subTest(mode=mode):
                sim = self.sim("--damage-first-chunk", mode, "--inline-limit", "0")
                c = self.tcp(sim)
                sid = open_session(c)[2]
                c.send(request(1503, sid, 1, struct.pack("<BHII", 1, 9, 5, 0)))
                size = struct.unpack_from("<I", c.packet()[1], 9)[0]
                ask = request(1504, sid, 2, struct.pack("<II", 0, size))
                c.send(ask)
                first = [c.packet()]
                if mode != "fail":
                    first += [c.packet(), c.packet()]
                codes = [header(p)[0] for _m, p in first]
                markers = [m for m, _p in first]
                want = {"fail": [2001], "bad-ack": [1500, 1501, 2001],
                        "bad-top": [1500, 1501, 2000]}[mode]
                self.assertEqual(codes, want)
                self.assertEqual(markers[1:2] == [b"\x82\x7d\x50\x50"],
                                 mode == "bad-top")
                c.send(ask)
                again = [c.packet() for _ in range(3)]
                self.assertEqual([header(p)[0] for _m, p in again],
                                 [1500, 1501, 2000])
                self.assertEqual(len(again[1][1]) - 8, size)


class FaultTest(SimCase):
    def test_scripted_replies(self):
        # TCP: what arrives after openSession.
        sim = self.sim("--short-reply-on", "1000")
        c = self.tcp(sim)
        c.send(request(1000, 0, 65534))
        time.sleep(0.2)
        c.s.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.raw(6)
        self.assertEqual(c.buf, b"\x50\x50\x82\x7d\x08")

        sim = self.sim("--bad-tcp-top", "--echo-reply-id", "7")
        c = self.tcp(sim)
        c.send(request(1000, 0, 65534))
        marker, rep = c.packet()
        self.assertEqual(marker, b"\x82\x7d\x50\x50")
        self.assertEqual(header(rep)[3], 7)

        sim = self.sim("--silent-on", "50")
        c = self.udp(sim)
        sid = open_session(c)[2]
        c.send(request(50, sid, 0))
        c.s.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.packet()

    def test_stray_datagram_comes_first_from_another_port(self):
        sim = self.sim("--stray-datagram", "--session-id", "77")
        c = self.udp(sim)
        c.send(request(1000, 0, 65534))
        (stray, src1), (real, src2) = c.packet_from(), c.packet_from()
        self.assertEqual(src2, (HOST, sim.info["udp"]))
        self.assertEqual(src1[0], HOST)
        self.assertNotEqual(src1[1], src2[1])
        self.assertEqual(header(stray)[0], 2001)
        self.assertEqual(header(real)[0::2], (2000, 77))


if __name__ == "__main__":
    unittest.main()
