"""Smoke tests of tools/zk_sim.py, driven by a small independent client.

Run: python3 -m unittest tests/tools/test_zk_sim.py -v
"""

import datetime as dt
import importlib.util
import json
import os
import shutil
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


def _standin_staff():
    path = os.path.join(os.path.dirname(SIM), "zel_standin.py")
    spec = importlib.util.spec_from_file_location("zel_standin_for_test", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module.DEMO_STAFF


STANDIN_STAFF = _standin_staff()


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


class Client:
    """A correct client's counters: the session id assigned and the reply id
    last received, from which the next request's counter follows."""

    def __init__(self):
        self.sid = 0
        self.held = 65534

    def ask(self, cmd, payload=b""):
        self.send(request(cmd, self.sid, self.held, payload))

    def took(self, packet):
        if len(packet) >= 8:
            self.held = header(packet)[3]
        return packet


class Tcp(Client):
    """Reads the byte stream packet by packet, remembering the units."""

    def __init__(self, port):
        super().__init__()
        self.s = socket.create_connection((HOST, port), timeout=5)
        self.buf = b""
        self.units = []

    def send(self, packet, marker=b"\x50\x50\x82\x7d"):
        self.s.sendall(top(packet, marker))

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
        pkt = self.took(self.raw(struct.unpack_from("<I", t, 4)[0]))
        return t[:4], pkt

    def close(self):
        self.s.close()


class Udp(Client):
    def __init__(self, port):
        super().__init__()
        self.s = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.s.bind((HOST, 0))
        self.s.settimeout(5)
        self.addr = (HOST, port)

    def send(self, packet):
        self.s.sendto(packet, self.addr)

    def packet_from(self):
        pkt, src = self.s.recvfrom(65535)
        return self.took(pkt), src

    def packet(self):
        return self.packet_from()[0]

    def answer(self, quiet=1.0):
        """The datagrams of one answer: up to the acknowledgement that
        follows a 1500 reply, or until none came for `quiet` seconds."""
        out = []
        self.s.settimeout(5)
        while True:
            try:
                d = self.packet()
            except socket.timeout:
                break
            out.append(d)
            if len(d) >= 8 and header(d)[0] == 2000 and len(out) > 1:
                break
            if len(out) == 1 and header(d)[0] != 1500:
                break
            self.s.settimeout(quiet)
        self.s.settimeout(5)
        return out

    def close(self):
        self.s.close()


class Sim:
    def __init__(self, *args):
        self.dir = tempfile.mkdtemp()
        self.record = os.path.join(self.dir, "record.jsonl")
        self.err_path = os.path.join(self.dir, "stderr.txt")
        self.err = open(self.err_path, "w")
        self.p = subprocess.Popen(
            [sys.executable, SIM, "--exit-on-stdin-eof", "--record", self.record,
             *args],
            stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=self.err,
            text=True)
        self.info = json.loads(self.p.stdout.readline())

    def records(self):
        with open(self.record) as f:
            return [json.loads(l) for l in f]

    def bad_requests(self):
        return [r["bad"] for r in self.records() if "bad" in r]

    def stderr(self):
        with open(self.err_path) as f:
            return f.read()

    def stop(self):
        self.p.stdin.close()
        try:
            self.p.wait(5)
        except subprocess.TimeoutExpired:
            self.p.terminate()
            self.p.wait(5)
        self.p.stdout.close()
        self.err.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class SimCase(unittest.TestCase):
    def tempdir(self):
        """A folder of the test's own, removed after it."""
        path = tempfile.mkdtemp()
        self.addCleanup(shutil.rmtree, path, ignore_errors=True)
        return path

    def sim(self, *args, clean=True):
        """A simulator; with `clean`, the test fails when any request it
        received was one a correct client would not send."""
        s = Sim(*args)
        self.addCleanup(s.stop)
        if clean:
            self.addCleanup(lambda: self.assertEqual(s.bad_requests(), []))
        return s

    def tcp(self, sim):
        c = Tcp(sim.info["tcp"])
        self.addCleanup(c.close)
        return c

    def udp(self, sim):
        c = Udp(sim.info["udp"])
        self.addCleanup(c.close)
        return c


def checksum_ok(packet):
    """The packet's checksum as a client builds it (counter before advance)."""
    code, chk, sid, rid = header(packet)
    held = 65534 if rid == 0 else rid - 1
    return chk == chksum(struct.pack("<HHHH", code, 0, sid, held) + packet[8:])


def prepare(c, table):
    c.ask(1503, struct.pack("<BHII", 1, table, 0, 0))


def read_table_tcp(c, table, slice_max=65472):
    """Buffered read over TCP (follows mode); returns (table bytes, #packets)."""
    prepare(c, table)
    _m, rep = c.packet()
    if header(rep)[0] == 1501:
        return rep[8:], 1
    size = struct.unpack_from("<I", rep, 9)[0]
    out, packets = b"", 1
    for start in range(0, size, slice_max):
        n = min(slice_max, size - start)
        c.ask(1504, struct.pack("<II", start, n))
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
            assert checksum_ok(pkt)
            if header(pkt)[0] != 1501:
                assert header(pkt)[0] == 2000 and len(pkt) == 8
                break
            got += pkt[8:]
        assert len(got) == n
        out += got
        packets += 1
    return out, packets


def read_table_udp(c, table):
    prepare(c, table)
    rep = c.packet()
    if header(rep)[0] == 1501:
        return rep[8:]
    assert header(rep)[0] == 2000
    size = struct.unpack_from("<I", rep, 9)[0]
    out = b""
    for start in range(0, size, 16384):
        n = min(16384, size - start)
        c.ask(1504, struct.pack("<II", start, n))
        rep = c.packet()
        assert header(rep)[0] == 1500 and struct.unpack_from("<I", rep, 8)[0] == n
        while True:
            d = c.packet()
            assert checksum_ok(d)
            if header(d)[0] != 1501:
                assert header(d)[0] == 2000
                break
            assert len(d) - 8 <= 1024
            out += d[8:]
    return out


def open_session(c):
    c.ask(1000)
    rep = c.packet()[1] if isinstance(c, Tcp) else c.packet()
    c.sid = header(rep)[2]
    return header(rep)


# ---------------------------------------------------------------------------

class SessionTest(SimCase):
    def test_first_packet_bytes_of_the_client_helper(self):
        # Guards the helper itself against the known first packet.
        self.assertEqual(request(1000, 0, 65534).hex(), "e80317fc00000000")

    def test_open_without_auth_echoes_and_records(self):
        sim = self.sim("--session-id", "4660", clean=False)
        c = self.tcp(sim)
        code, chk, sid, rid = open_session(c)
        self.assertEqual((code, sid, rid), (2000, 4660, 0))
        # The reply's checksum is built like a request's (counter before advance).
        self.assertEqual(chk, chksum(struct.pack("<HHHH", 2000, 0, 4660, 65534)))

        bad = bytearray(request(50, sid, 0))
        bad[2] ^= 1
        c.send(bytes(bad))
        code, *_ = header(c.packet()[1])
        self.assertEqual(code, 2000)        # answered all the same
        c.send(request(1001, sid, 1, b"\x07"))
        self.assertEqual(header(c.packet()[1])[0], 2000)

        lines = sim.records()
        self.assertEqual([(l["command"], l["checksum_ok"], l["reply_id"])
                          for l in lines],
                         [(1000, True, 0), (50, False, 1), (1001, True, 2)])
        self.assertTrue(all(l["transport"] == "tcp" and l["tcp_top_ok"]
                            and l["dir"] == "in" for l in lines))
        self.assertEqual(lines[2]["session_id"], 4660)
        self.assertEqual(lines[2]["payload"], "07")
        self.assertEqual(sim.bad_requests(), ["checksum 0x%04x, expected 0x%04x"
                                              % (header(bad)[1], header(bad)[1] ^ 1)])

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
                c.ask(1102, key(sid + off))
                self.assertEqual(header(c.packet())[0], want_auth)
                c.ask(50)
                self.assertEqual(header(c.packet())[0], want_next)

    def test_refuses_hosts_other_than_loopback(self):
        for host in ("0.0.0.0", "192.168.1.201", "localhost", "::"):
            with self.subTest(host=host):
                run = subprocess.run([sys.executable, SIM, "--host", host],
                                     capture_output=True, timeout=30)
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(run.stdout, b"")
                self.assertIn(b"--host", run.stderr)


class RequestCheckTest(SimCase):
    """Every request is checked; a bad one is reported, and answered."""

    def test_bad_requests_are_reported(self):
        # After openSession (session 300, reply id 40 echoed) a correct client
        # sends session 300 and reply id 41 (or 1, had it given up waiting)
        # with a checksum built over them.
        good = request(50, 300, 40)
        no_checksum = good[:2] + b"\x00\x00" + good[4:]
        cases = [  # name, packet sent, reason reported
            ("checksum", no_checksum,
             "checksum 0x0000, expected 0x%04x" % header(good)[1]),
            ("session id", request(50, 300 ^ 0x0F0F, 40),
             "session id %d, expected 300" % (300 ^ 0x0F0F)),
            ("counter not advanced", request(50, 300, 39),
             "reply id 40, expected 1 or 41"),
            ("counter skipped", request(50, 300, 43), "reply id 44, expected 1 or 41"),
        ]
        for transport in ("tcp", "udp"):
            for name, packet, reason in cases:
                with self.subTest(transport=transport, case=name):
                    sim = self.sim("--session-id", "300", "--echo-reply-id", "40",
                                   clean=False)
                    c = self.tcp(sim) if transport == "tcp" else self.udp(sim)
                    open_session(c)
                    self.assertEqual(c.held, 40)
                    c.send(packet)
                    rep = c.packet()
                    rep = rep[1] if transport == "tcp" else rep
                    self.assertEqual(header(rep)[0], 2000)   # answered all the same
                    self.assertEqual(sim.bad_requests(), [reason])
                    self.assertRegex(sim.stderr(), "BAD REQUEST: .*: " + reason)

    def test_open_must_start_afresh(self):
        sim = self.sim(clean=False)
        c = self.udp(sim)
        c.send(request(1000, 7, 3))
        c.packet()
        self.assertEqual(sim.bad_requests(),
                         ["session id 7 on openSession, expected 0; "
                          "reply id 4 on openSession, expected 0"])

    def test_broken_framing_is_reported(self):
        sim = self.sim(clean=False)
        c = self.tcp(sim)
        c.send(request(1000, 0, 65534), marker=b"\x82\x7d\x50\x50")
        c.ask(1000)                          # only the good one is answered
        self.assertEqual(header(c.packet()[1])[0], 2000)
        u = self.udp(sim)
        u.s.sendto(b"\xe8\x03\x00", u.addr)
        u.ask(1000)                          # answered: the datagram was dropped
        self.assertEqual(header(u.packet())[0], 2000)
        self.assertEqual(sim.bad_requests(), ["TCP top markers 827d5050",
                                              "datagram of 3 bytes"])

    def test_good_clients_pass_also_after_a_wait_ran_out(self):
        # A client whose wait for the counters ran out sends its next request
        # either with the counter it held (nothing received) or one past its
        # own last request; both are correct, on the late answer's heels too.
        for advanced in (False, True):
            with self.subTest(advanced=advanced):
                sim = self.sim("--late-reply-on", "50", "--late-reply-ms", "300",
                               "--silent-on", "1502")
                c = self.udp(sim)
                sid = open_session(c)[2]
                self.assertEqual(c.held, 0)
                rids = (2, 3) if advanced else (1, 1)
                c.send(request(1502, sid, 0))            # never answered
                c.send(request(50, sid, rids[0] - 1))    # answered late
                c.send(request(1001, sid, rids[1] - 1))  # sent before that answer came
                got = [header(c.packet()) for _ in range(2)]
                self.assertEqual([(g[0], g[3]) for g in got],
                                 [(2000, rids[0]), (2000, rids[1])])


class TransferTest(SimCase):
    def test_split_tcp_and_udp_follows_read_the_same_tables(self):
        dump = os.path.join(self.tempdir(), "data.json")
        sim = self.sim("--tcp-delivery", "split", "--tcp-data-max", "20000",
                       "--dump-data", dump, "--today", "2024-03-20")
        with open(dump) as f:
            data = json.load(f)
        self.assertEqual(sim.info["records"], len(data["attendance"]))

        t = self.tcp(sim)
        open_session(t)
        t.ask(50)
        counters = t.packet()[1][8:]
        self.assertEqual(len(counters), 92)
        users, records = struct.unpack_from("<i", counters, 16)[0], \
            struct.unpack_from("<i", counters, 32)[0]
        self.assertEqual((users, records), (12, len(data["attendance"])))

        att_tcp, packets = read_table_tcp(t, 13, slice_max=30000)
        # Split delivery: many more reads than packets, some of one byte.
        self.assertGreater(len(t.units), packets)
        self.assertIn(1, t.units)
        u = self.udp(sim)
        open_session(u)
        att_udp = read_table_udp(u, 13)
        self.assertEqual(att_tcp, att_udp)

        total = struct.unpack_from("<I", att_tcp)[0]
        self.assertEqual(total, len(att_tcp) - 4)
        self.assertEqual(total // records, 40)
        first = data["attendance"][0]
        uid, uidtext, state, _t, typ = struct.unpack_from("<H24sBIB", att_tcp, 4)
        self.assertEqual((uid, uidtext.rstrip(b"\0").decode(), state, typ),
                         (first["uid"], first["userId"], first["state"],
                          first["type"]))
        users_tbl = read_table_tcp(t, 9)[0]        # 868 bytes: inline
        self.assertEqual(len(users_tbl), 4 + 12 * 72)
        self.assertEqual(users_tbl[4 + 11:4 + 20], b"Ana Lopez")

    def test_layouts_from_data_file(self):
        d = self.tempdir()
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
                open_session(c)
                got = read_table_tcp(c, table)[0]
                self.assertEqual(struct.unpack_from("<I", got)[0], len(want) // 2)
                self.assertEqual(got[4:].hex(), want)

    def test_damaged_first_attempt_then_good(self):
        for mode in ("fail", "bad-ack", "bad-top"):
            with self.subTest(mode=mode):
                sim = self.sim("--damage-first-chunk", mode, "--inline-limit", "0")
                c = self.tcp(sim)
                open_session(c)
                prepare(c, 9)
                size = struct.unpack_from("<I", c.packet()[1], 9)[0]
                c.ask(1504, struct.pack("<II", 0, size))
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
                c.ask(1504, struct.pack("<II", 0, size))
                again = [c.packet() for _ in range(3)]
                self.assertEqual([header(p)[0] for _m, p in again],
                                 [1500, 1501, 2000])
                self.assertEqual(len(again[1][1]) - 8, size)

    def test_demo_profile(self):
        dump = os.path.join(self.tempdir(), "demo.json")
        sim = self.sim("--profile", "demo", "--today", "2026-12-16",
                       "--dump-data", dump)
        with open(dump) as f:
            data = json.load(f)
        users = {u["uid"]: u for u in data["users"]}
        self.assertTrue(20 <= len(users) <= 30, len(users))
        self.assertTrue(all(u["userId"] == str(uid) for uid, u in users.items()))
        names = [u["name"] for u in users.values()]
        self.assertEqual(len(set(names)), len(names))
        self.assertTrue(all(n.replace(" ", "").replace("'", "").isalpha()
                            and len(n.encode("latin-1")) <= 24 for n in names))
        linked = {b for (_i, _n, b) in STANDIN_STAFF if b is not None}
        self.assertTrue(linked <= set(users))
        # Most users are linked, a few on purpose not: staff members not
        # linked yet, and at least one who is no staff member at all.
        unlinked = set(users) - linked
        self.assertGreaterEqual(len(linked), 20)
        self.assertTrue(3 <= len(unlinked) <= 5, unlinked)
        pending = [n for (_i, n, b) in STANDIN_STAFF if b is None]
        self.assertEqual(len(unlinked) - len(pending), 1)
        self.assertEqual(sorted(pending),   # enrolled under their own names
                         sorted(users[uid]["name"] for uid in unlinked
                                if users[uid]["name"] in pending))
        for uid in linked:          # the staff member's own name, unaccented at most
            staff_name = next(n for (_i, n, b) in STANDIN_STAFF if b == uid)
            self.assertEqual(len(users[uid]["name"]), len(staff_name))

        # One punch from a clock reset after a power cut, in the middle of
        # the table; the rest is the three months before --today.
        attendance = data["attendance"]
        reset = [i for i, a in enumerate(attendance)
                 if a["timestamp"].startswith("2000-01-01T")]
        self.assertEqual(len(reset), 1)
        self.assertTrue(len(attendance) // 3 < reset[0] < len(attendance) * 2 // 3)
        self.assertEqual(attendance[reset[0]]["uid"], 1)
        attendance = attendance[:reset[0]] + attendance[reset[0] + 1:]
        # The last linked user works nights: in at about 22:00 on a working
        # day, out at about 06:00 the next morning, every time.
        night = max(linked)
        shifts = [a for a in attendance if a["uid"] == night]
        self.assertGreater(len(shifts), 100)
        for start, end in zip(shifts[::2], shifts[1::2]):
            began = dt.datetime.fromisoformat(start["timestamp"])
            ended = dt.datetime.fromisoformat(end["timestamp"])
            self.assertLess(began.weekday(), 5)
            self.assertTrue(21 * 60 + 45 <= began.hour * 60 + began.minute <= 22 * 60 + 15, began)
            self.assertTrue(dt.timedelta(hours=7) < ended - began < dt.timedelta(hours=9), (began, ended))
            self.assertEqual((start["state"], end["state"]), (0, 1))
        days_shifts = [a for a in attendance if a["uid"] != night]

        per_day = {}
        for a in days_shifts:
            day = a["timestamp"][:10]
            per_day.setdefault((a["userId"], day), []).append(a)
        days = sorted({d for (_u, d) in per_day})
        self.assertEqual((days[0][:7], days[-1]), ("2026-09", "2026-12-15"))
        # Mostly whole days (2 or 4 punches); now and then one without its
        # check-out or with a punch scanned twice, for the days to check.
        self.assertTrue(all(1 <= len(v) <= 5 for v in per_day.values()))
        odd = [v for v in per_day.values() if len(v) % 2]
        self.assertTrue(0 < len(odd) < len(per_day) / 10, (len(odd), len(per_day)))
        self.assertTrue(all(dt.date.fromisoformat(d).weekday() < 5 for d in days))
        # Each punch records its key: a whole day is in, (break out, back,)
        # out; a day's first punch is always a check-in.
        keys = [tuple(a["state"] for a in v) for v in per_day.values()]
        self.assertTrue(all(k[0] == 0 for k in keys))
        self.assertGreater(keys.count((0, 1)), len(keys) / 3)
        self.assertGreater(keys.count((0, 2, 3, 1)), len(keys) / 10)
        stamps = [a["timestamp"] for a in attendance]
        self.assertEqual(stamps, sorted(stamps))
        self.assertEqual(sim.info["users"], len(users))


class FaultTest(SimCase):
    def test_scripted_replies(self):
        # TCP: what arrives after openSession.
        sim = self.sim("--short-reply-on", "1000")
        c = self.tcp(sim)
        c.ask(1000)
        time.sleep(0.2)
        c.s.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.raw(6)
        self.assertEqual(c.buf, b"\x50\x50\x82\x7d\x08")

        sim = self.sim("--bad-tcp-top", "--echo-reply-id", "7")
        c = self.tcp(sim)
        c.ask(1000)
        marker, rep = c.packet()
        self.assertEqual(marker, b"\x82\x7d\x50\x50")
        self.assertEqual(header(rep)[3], 7)

        sim = self.sim("--silent-on", "50")
        c = self.udp(sim)
        open_session(c)
        c.ask(50)
        c.s.settimeout(0.3)
        with self.assertRaises(socket.timeout):
            c.packet()

    def test_stray_datagram_comes_first_from_another_port(self):
        sim = self.sim("--stray-datagram", "--session-id", "77")
        c = self.udp(sim)
        c.ask(1000)
        (stray, src1), (real, src2) = c.packet_from(), c.packet_from()
        self.assertEqual(src2, (HOST, sim.info["udp"]))
        self.assertEqual(src1[0], HOST)
        self.assertNotEqual(src1[1], src2[1])
        self.assertEqual(header(stray)[0], 2001)
        self.assertEqual(header(real)[0::2], (2000, 77))

    def test_late_reply_comes_after_the_next_request(self):
        for transport in ("tcp", "udp"):
            with self.subTest(transport=transport):
                sim = self.sim("--late-reply-on", "50", "--late-reply-ms", "1500")
                c = self.tcp(sim) if transport == "tcp" else self.udp(sim)
                open_session(c)
                read = (lambda: c.packet()[1]) if transport == "tcp" else c.packet
                began = time.monotonic()
                c.ask(50)
                c.s.settimeout(0.2)                 # the client's wait runs out
                with self.assertRaises(socket.timeout):
                    read()
                c.s.settimeout(5)
                c.held = (c.held + 1) % 65535       # and it moves on
                c.ask(50)
                first, second = read(), read()
                self.assertGreaterEqual(time.monotonic() - began, 1.5)
                self.assertEqual([header(first)[3], header(second)[3]],
                                 [c.held - 1, c.held])
                self.assertEqual(first[8:], second[8:])     # both counters
                c.ask(50)                           # only the first is late
                self.assertEqual(header(read())[3], header(second)[3] + 1)

    def test_a_restart_drops_the_connection_and_serves_a_new_one(self):
        # The second readCounters restarts the terminal: TCP closes the
        # connection unanswered, UDP answers nothing; a new session
        # afterwards is served as at first.
        for transport in ("tcp", "udp"):
            with self.subTest(transport=transport):
                sim = self.sim("--restart-on", "50", "--restart-nth", "2")
                new = (lambda: self.tcp(sim)) if transport == "tcp" else (lambda: self.udp(sim))
                c = new()
                read = (lambda: c.packet()[1]) if transport == "tcp" else c.packet
                open_session(c)
                c.ask(50)
                self.assertEqual(header(read())[0], 2000)
                c.ask(50)
                c.s.settimeout(1.0)
                if transport == "tcp":
                    with self.assertRaises((EOFError, ConnectionError)):
                        read()
                else:
                    with self.assertRaises(socket.timeout):
                        read()
                c = new()
                read = (lambda: c.packet()[1]) if transport == "tcp" else c.packet
                open_session(c)
                c.ask(50)                       # only the second is hit
                self.assertEqual(header(read())[0], 2000)
                self.assertEqual([r.get("command") for r in sim.records()].count(50), 3)

    def test_stale_answer_comes_twice(self):
        sim = self.sim("--stale-answer-on", "1504", "--inline-limit", "0",
                       "--tcp-data-max", "400")
        c = self.tcp(sim)
        open_session(c)
        prepare(c, 9)
        size = struct.unpack_from("<I", c.packet()[1], 9)[0]
        c.ask(1504, struct.pack("<II", 0, size))
        answer = [c.packet()[1] for _ in range(2 + -(-size // 400))]
        again = [c.packet()[1] for _ in range(len(answer))]
        self.assertEqual(again, answer)
        self.assertEqual([header(p)[0] for p in answer],
                         [1500] + [1501] * (-(-size // 400)) + [2000])
        c.ask(1504, struct.pack("<II", 0, size))     # answered once
        codes = [header(c.packet()[1])[0] for _ in range(len(answer))]
        c.ask(1001)
        codes.append(header(c.packet()[1])[0])
        self.assertEqual(codes, [header(p)[0] for p in answer] + [2000])

    def test_inline_reply_with_trailing_bytes(self):
        sim = self.sim("--inline-trailing", "--chunk-mode", "inline")
        c = self.tcp(sim)
        open_session(c)
        prepare(c, 9)                                    # 868 bytes: inline
        before = len(c.units)
        _m, rep = c.packet()
        self.assertEqual((header(rep)[0], len(rep)), (1501, 8 + 868))
        # In the same unit: a whole replyOk packet with the same ids.
        self.assertEqual(c.units[before], 8 + len(rep) + 16)
        marker, extra = c.packet()
        self.assertEqual((marker, header(extra)[0], header(extra)[2:], len(extra)),
                         (b"\x50\x50\x82\x7d", 2000, header(rep)[2:], 8))
        # Slices asked for inline carry it too; UDP never does.
        c.ask(1504, struct.pack("<II", 0, 100))
        before = len(c.units)
        _m, rep = c.packet()
        self.assertEqual(len(rep), 108)
        self.assertEqual(c.units[before], 8 + 108 + 16)
        u = self.udp(sim)
        open_session(u)
        prepare(u, 9)
        self.assertEqual(len(u.packet()), 8 + 868)
        u.ask(1001)
        self.assertEqual(header(u.packet())[0], 2000)

    def test_table_size_pads_or_cuts_the_table(self):
        data = ("--records", "2000", "--today", "2024-03-20")
        ref = self.tcp(self.sim(*data))
        open_session(ref)
        real = read_table_tcp(ref, 13)[0]
        self.assertEqual(len(real), 80004)
        cases = [  # --table-size, slice asked (start, size), what it holds
            (0, None, None),
            (3, (0, 3), real[:3]),
            (100000, (60000, 40000), real[60000:] + bytes(100000 - len(real))),
        ]
        for announced, slc, want in cases:
            with self.subTest(announced=announced):
                sim = self.sim("--table-size", str(announced),
                               "--announce-table", "attendance", *data)
                c = self.tcp(sim)
                open_session(c)
                prepare(c, 9)                    # the user table is untouched
                self.assertEqual(header(c.packet()[1])[0], 1501)
                prepare(c, 13)
                rep = c.packet()[1]
                self.assertEqual((header(rep)[0], struct.unpack_from("<I", rep, 9)[0]),
                                 (2000, announced))
                if slc is None:
                    continue
                c.ask(1504, struct.pack("<II", *slc))
                self.assertEqual(struct.unpack_from("<I", c.packet()[1], 8)[0], slc[1])
                self.assertEqual(c.packet()[1][8:], want)
                self.assertEqual(header(c.packet()[1])[0], 2000)


def data_of(datagrams):
    return b"".join(d[8:] for d in datagrams if len(d) >= 8 and header(d)[0] == 1501)


class SliceFaultTest(SimCase):
    """Faults of a slice's packets, seen on the wire attempt by attempt."""

    DATA = ("--records", "1000", "--today", "2024-03-20", "--inline-limit", "0")

    def udp_attempt(self, c, start, size):
        c.ask(1504, struct.pack("<II", start, size))
        return c.answer()

    def test_udp_faults(self):
        # A 6000-byte slice: data datagrams of 1024 x5 and 880.
        for k in ("2", "6"):
            for fault in ("lose", "duplicate", "reorder", "cut", "empty", "foreign"):
                with self.subTest(fault=fault, datagram=k):
                    sim = self.sim("--udp-fault", fault, "--udp-fault-datagram", k,
                                   *self.DATA)
                    c = self.udp(sim)
                    open_session(c)
                    prepare(c, 13)
                    c.packet()
                    bad = self.udp_attempt(c, 0, 6000)
                    good = self.udp_attempt(c, 0, 6000)
                    self.assertEqual([header(d)[0] for d in good],
                                     [1500] + [1501] * 6 + [2000])
                    self.assertEqual(struct.unpack_from("<I", bad[0], 8)[0], 6000)
                    # Compared without the headers: the attempts' reply ids differ.
                    norm = lambda ds: [(header(d)[0], d[8:]) if len(d) >= 8 else d
                                       for d in ds]
                    ref, bad = norm(good[1:-1]), [bad[0]] + norm(bad[1:-1]) + [bad[-1]]
                    i = int(k) - 1
                    if fault == "lose":
                        want = ref[:i] + ref[i + 1:]
                    elif fault == "duplicate":
                        want = ref[:i + 1] + ref[i:]
                    elif fault == "reorder":
                        j = i + 1 if i + 1 < len(ref) else i - 1
                        want = list(ref)
                        want[i], want[j] = want[j], want[i]
                    elif fault == "cut":
                        cut = (ref[i][0], ref[i][1][:len(ref[i][1]) // 2])
                        want = ref[:i] + [cut] + ref[i + 1:]
                    elif fault == "empty":
                        want = ref[:i] + [b""] + ref[i:]
                    if fault == "foreign":
                        self.assertEqual(bad[1:i + 1], ref[:i])
                        self.assertEqual(len(bad), i + 2)            # no acknowledgement
                        self.assertEqual((header(bad[-1])[0], len(bad[-1])), (2001, 8))
                        self.assertTrue(checksum_ok(bad[-1]))
                    else:
                        self.assertEqual(bad[1:-1], want)
                        self.assertEqual(header(bad[-1])[0], 2000)
                    if fault == "empty":       # all data there, and one more datagram
                        continue
                    self.assertNotEqual(b"".join(d[1] for d in bad[1:-1]
                                                 if isinstance(d, tuple)),
                                        b"".join(d[1] for d in ref))

    def test_which_slices_and_attempts_are_hit(self):
        cases = [  # flags, damaged? for (slice 0 attempt 1, attempt 2, slice 1 attempt 1)
            ((), (True, False, False)),
            (("--fault-every-slice",), (True, False, True)),
            (("--fault-always",), (True, True, False)),
            (("--fault-always", "--fault-every-slice"), (True, True, True)),
        ]
        for flags, want in cases:
            with self.subTest(flags=flags, transport="udp"):
                sim = self.sim("--udp-fault", "lose", *flags, *self.DATA)
                c = self.udp(sim)
                open_session(c)
                for _table in range(2):     # each prepared buffer starts afresh
                    prepare(c, 13)
                    c.packet()
                    got = [len(data_of(self.udp_attempt(c, s, 3000))) != 3000
                           for s in (0, 0, 3000)]
                    self.assertEqual(tuple(got), want)
            with self.subTest(flags=flags, transport="tcp"):
                sim = self.sim("--damage-packet", "2", "--tcp-data-max", "1000",
                               *flags, *self.DATA)
                c = self.tcp(sim)
                open_session(c)
                prepare(c, 13)
                c.packet()
                got = []
                for s in (0, 0, 3000):
                    c.ask(1504, struct.pack("<II", s, 3000))
                    markers = [c.packet()[0] for _ in range(5)]
                    self.assertEqual(markers[0], b"\x50\x50\x82\x7d")
                    bad = [m != b"\x50\x50\x82\x7d" for m in markers[1:]]
                    self.assertIn(bad, ([False] * 4, [False, True, False, False]))
                    got.append(any(bad))
                self.assertEqual(tuple(got), want)

    def test_tiny_tcp_packets(self):
        sim = self.sim("--tcp-data-min", "1", "--tcp-data-max", "8", "--records", "2000")
        u = self.udp(sim)
        open_session(u)
        ref = read_table_udp(u, 13)
        c = self.tcp(sim)
        open_session(c)
        prepare(c, 13)
        c.packet()
        c.ask(1504, struct.pack("<II", 0, 65472))
        _m, rep = c.packet()
        self.assertEqual(struct.unpack_from("<I", rep, 8)[0], 65472)
        sizes, got = [], b""
        while True:
            _m, pkt = c.packet()
            if header(pkt)[0] != 1501:
                break
            sizes.append(len(pkt) - 8)
            got += pkt[8:]
        self.assertEqual(header(pkt)[0], 2000)
        self.assertEqual(got, ref[:65472])
        self.assertGreater(len(sizes), 65472 // 8)
        self.assertTrue(all(1 <= n <= 8 for n in sizes))
        self.assertGreater(len(set(sizes)), 4)
        self.assertLess(len(c.units), len(sizes) // 4)       # written in batches

    def test_slice_size_delta(self):
        for transport in ("tcp", "udp"):
            for delta in (-5, 7):
                with self.subTest(transport=transport, delta=delta):
                    sim = self.sim("--slice-size-delta", str(delta), *self.DATA)
                    c = self.tcp(sim) if transport == "tcp" else self.udp(sim)
                    open_session(c)
                    prepare(c, 13)
                    size = struct.unpack_from("<I", c.packet() if transport == "udp"
                                              else c.packet()[1], 9)[0]
                    self.assertEqual(size, 40004)
                    # The last slice: a longer one runs past the table (zeros).
                    for start, n, first in ((0, 3000, True), (0, 3000, False),
                                            (37004, 3000, True), (37004, 3000, False)):
                        if transport == "udp":
                            ans = self.udp_attempt(c, start, n)
                        else:
                            c.ask(1504, struct.pack("<II", start, n))
                            ans = [c.packet()[1]]
                            while header(ans[-1])[0] != 2000:
                                ans.append(c.packet()[1])
                        announced = struct.unpack_from("<I", ans[0], 8)[0]
                        sent = len(data_of(ans))
                        want = n + delta if first else n
                        self.assertEqual((announced, sent), (want, want))
                        if first and delta > 0 and start:
                            self.assertEqual(data_of(ans)[-delta:], bytes(delta))
