#!/usr/bin/env python3
"""Simulated ZKTeco time-clock terminal for Pelodex tests and demos.

The simulator plays the terminal side of the LAN protocol on loopback only:
it accepts command packets over TCP and UDP, answers them as a terminal
does (sessions, authorisation, counters, buffered reads of the user and
attendance tables) and can be told to misbehave in scripted ways so that
the client's error paths can be exercised.

On start-up the first line on stdout is a JSON object with the ports, e.g.
{"host": "127.0.0.1", "tcp": 41234, "udp": 41235, "users": 12, "records": 1100}
Then the simulator runs until SIGTERM/SIGINT (or stdin EOF with
--exit-on-stdin-eof).

Only the Python 3 standard library is used.
"""

import argparse
import datetime as dt
import ipaddress
import json
import os
import random
import signal
import socket
import struct
import sys
import threading
import time

# ---------------------------------------------------------------------------
# Protocol constants

CMD_READ_COUNTERS = 50
CMD_OPEN_SESSION = 1000
CMD_CLOSE_SESSION = 1001
CMD_AUTHORIZE = 1102
CMD_RELEASE_BUFFER = 1502
CMD_PREPARE_BUFFER = 1503
CMD_READ_BUFFER_CHUNK = 1504

REPLY_DATA_FOLLOWS = 1500
REPLY_DATA = 1501
REPLY_OK = 2000
REPLY_UNAUTHORIZED = 2005

TABLE_USERS = 9
TABLE_ATTENDANCE = 13

TCP_MARKER_1 = 0x5050
TCP_MARKER_2 = 0x7D82

UDP_DATA_MAX = 1024          # data bytes per UDP data datagram
UDP_INLINE_MAX = 65000       # a UDP reply never carries more than this inline
TCP_PACKET_MAX = 1 << 24     # larger length fields in a request are garbage

COMMAND_NAMES = {
    CMD_READ_COUNTERS: "readCounters",
    CMD_OPEN_SESSION: "openSession",
    CMD_CLOSE_SESSION: "closeSession",
    CMD_AUTHORIZE: "authorize",
    CMD_RELEASE_BUFFER: "releaseBuffer",
    CMD_PREPARE_BUFFER: "prepareBuffer",
    CMD_READ_BUFFER_CHUNK: "readBufferChunk",
    REPLY_DATA_FOLLOWS: "replyDataFollows",
    REPLY_DATA: "replyData",
    REPLY_OK: "replyOk",
    REPLY_UNAUTHORIZED: "replyUnauthorized",
}

HEADER = struct.Struct("<HHHH")
TCP_TOP = struct.Struct("<HHI")


# ---------------------------------------------------------------------------
# Wire helpers

def checksum(data):
    """16-bit checksum the terminal and its clients put in every header."""
    total = 0
    n = len(data)
    even = n - (n & 1)
    # Sum little-endian 16-bit words, folding at 65535 after each addition.
    for (word,) in struct.iter_unpack("<H", bytes(data[:even])):
        total += word
        if total > 65535:
            total -= 65535
    if n & 1:
        total += data[n - 1]
    while total > 65535:
        total -= 65535
    return (65534 - total) % 65535


def held_reply_id(sent):
    """Counter value a sender held before advancing it to `sent`."""
    return 65534 if sent == 0 else sent - 1


def build_packet(code, session_id, reply_id, payload=b""):
    """Packet as it goes on the wire carrying `reply_id`.

    The checksum covers the header with the counter value before its
    advance, exactly as clients build their requests.
    """
    session_id &= 0xFFFF
    reply_id &= 0xFFFF
    raw = HEADER.pack(code, 0, session_id, held_reply_id(reply_id)) + payload
    return HEADER.pack(code, checksum(raw), session_id, reply_id) + payload


def packet_checksum_ok(packet):
    code, chk, sid, rid = HEADER.unpack_from(packet)
    raw = HEADER.pack(code, 0, sid, held_reply_id(rid)) + bytes(packet[8:])
    return checksum(raw) == chk


def tcp_top(packet, valid=True):
    if valid:
        return TCP_TOP.pack(TCP_MARKER_1, TCP_MARKER_2, len(packet))
    # Markers swapped: looks like a top, but is not one.
    return TCP_TOP.pack(TCP_MARKER_2, TCP_MARKER_1, len(packet))


def comm_key(session_id, password=0):
    """4-byte authorisation key a client must present for `session_id`."""
    k = 0
    for i in range(32):
        k = (k << 1) | ((password >> i) & 1)
    k = (k + session_id) & 0xFFFFFFFF
    c = bytearray(struct.pack("<I", k))
    for i, x in enumerate(b"ZKSO"):
        c[i] ^= x
    d = c[2:4] + c[0:2]
    return bytes([d[0] ^ 0x32, d[1] ^ 0x32, 0x32, d[3] ^ 0x32])


def encode_time(t):
    """Seconds in the terminal's calendar where every month has 31 days."""
    days = (t.year - 2000) * 12 * 31 + (t.month - 1) * 31 + (t.day - 1)
    return days * 86400 + t.hour * 3600 + t.minute * 60 + t.second


def text_field(value, width):
    raw = str(value).encode("latin-1", errors="replace")[:width]
    return raw.ljust(width, b"\0")


# ---------------------------------------------------------------------------
# Data set

FIRST_NAMES = ["Ana", "Bruno", "Carla", "David", "Elena", "Farid", "Grace",
               "Hugo", "Irene", "Jonas", "Karim", "Lucia", "Mateo", "Nadia",
               "Oscar", "Paula", "Quentin", "Rosa", "Samir", "Tania"]
LAST_NAMES = ["Lopez", "Diaz", "Mendes", "Okafor", "Petrova", "Haddad", "Kim",
              "Silva", "Novak", "Berg", "Saleh", "Romero", "Ruiz", "Farah",
              "Costa", "Weber", "Moreau", "Ortega", "Nasser", "Ivanova"]


def demo_name(i):
    """Name of the i-th generated user (0-based): "Ana Lopez", "Bruno Diaz"..."""
    n = len(FIRST_NAMES)
    first = FIRST_NAMES[i % n]
    last = LAST_NAMES[(i + i // n) % len(LAST_NAMES)]
    name = "%s %s" % (first, last)
    if i >= n * len(LAST_NAMES):
        name += " %d" % (i // (n * len(LAST_NAMES)) + 1)
    return name


def generate_users(count):
    users = []
    for i in range(count):
        uid = i + 1
        users.append({
            "uid": uid,
            "userId": str(uid),
            "name": demo_name(i),
            "privilege": 14 if uid == 1 else 0,
            "password": "1234" if uid == 1 else "",
            "cardNo": 100000 + uid if uid % 3 == 0 else 0,
            "groupId": "1",
        })
    return users


def _day_times(rng, day, k):
    """k punch times on `day`, ascending, in a plausible office pattern."""
    def at(h0, m0, span_min):
        off = rng.randint(0, span_min * 60 - 1)
        return day + dt.timedelta(hours=h0, minutes=m0, seconds=off)

    if k == 2:
        times = [at(7, 30, 120), at(16, 30, 120)]
    elif k == 3:
        times = [at(7, 30, 120), at(12, 0, 60), at(16, 30, 120)]
    elif k == 4:
        times = [at(7, 30, 120), at(12, 0, 60), at(13, 0, 60), at(16, 30, 120)]
    else:
        times = sorted(at(6, 0, 14 * 60) for _ in range(k))
    return times


def generate_attendance(users, records, seed, today):
    """Punches of every user on weekdays before `today`, sorted by time.

    Without `records`: 2 to 4 punches per user per weekday over the 45 days
    before today.  With `records`: exactly that many, going further back in
    time (and packing more punches into a day when the years since 2001 are
    not enough).
    """
    rng = random.Random(seed)
    if not users or records == 0:
        return []
    per_day = None                 # None: 2..4 at random
    if records is not None:
        weekdays_avail = (today - dt.date(2001, 1, 1)).days * 5 // 7
        if records > len(users) * 2 * weekdays_avail:
            per_day = -(-records // (len(users) * weekdays_avail))
    out = []
    day = today
    first_day = today - dt.timedelta(days=45)
    while True:
        day -= dt.timedelta(days=1)
        if records is None and day < first_day:
            break
        if records is not None and len(out) >= records:
            break
        if day.weekday() >= 5:
            continue
        midnight = dt.datetime(day.year, day.month, day.day)
        for u in users:
            k = per_day if per_day is not None else rng.randint(2, 4)
            for j, t in enumerate(_day_times(rng, midnight, k)):
                out.append((t, u["uid"], u["userId"], j % 2))
    out.sort(key=lambda p: p[0])
    if records is not None:
        out = out[len(out) - records:]
    return [{"uid": uid, "userId": user_id,
             "timestamp": t.isoformat(), "state": 1, "type": typ}
            for (t, uid, user_id, typ) in out]


def load_data(path):
    with open(path, "r", encoding="utf-8") as f:
        doc = json.load(f)
    users = []
    for u in doc.get("users", []):
        users.append({
            "uid": int(u["uid"]),
            "userId": str(u.get("userId", u["uid"])),
            "name": str(u.get("name", "")),
            "privilege": int(u.get("privilege", 0)),
            "password": str(u.get("password", "")),
            "cardNo": int(u.get("cardNo", 0)),
            "groupId": str(u.get("groupId", "1")),
        })
    by_uid = {u["uid"]: u for u in users}
    by_user_id = {u["userId"]: u for u in users}
    punches = []
    for a in doc.get("attendance", []):
        uid = a.get("uid")
        user_id = a.get("userId")
        if uid is None and user_id is not None and str(user_id) in by_user_id:
            uid = by_user_id[str(user_id)]["uid"]
        if user_id is None and uid is not None and int(uid) in by_uid:
            user_id = by_uid[int(uid)]["userId"]
        if uid is None and user_id is None:
            raise ValueError("punch without uid and userId: %r" % (a,))
        if uid is None:
            uid = int(user_id) if str(user_id).isdigit() else 0
        if user_id is None:
            user_id = str(uid)
        punches.append({
            "uid": int(uid),
            "userId": str(user_id),
            "timestamp": str(a["timestamp"]),
            "state": int(a.get("state", 1)),
            "type": int(a.get("type", 0)),
        })
    return users, punches


def _need_number(text, what, limit):
    if not text.isdigit() or int(text) > limit:
        raise ValueError("%s %r must be a decimal number up to %d in this layout"
                         % (what, text, limit))
    return int(text)


def encode_users(users, layout):
    """User table: u32 total size of the records, then the records."""
    parts = []
    if layout == 28:
        rec = struct.Struct("<HB5s8sIB3sI")
        for u in users:
            parts.append(rec.pack(
                u["uid"], u["privilege"] & 0xFF,
                text_field(u["password"], 5), text_field(u["name"], 8),
                u["cardNo"] & 0xFFFFFFFF,
                _need_number(u["groupId"], "groupId", 255), b"\0\0\0",
                _need_number(u["userId"], "userId", 0xFFFFFFFF)))
    else:
        rec = struct.Struct("<HB8s24sI5s24s4s")
        for u in users:
            parts.append(rec.pack(
                u["uid"], u["privilege"] & 0xFF,
                text_field(u["password"], 8), text_field(u["name"], 24),
                u["cardNo"] & 0xFFFFFFFF, b"\0" * 5,
                text_field(u["groupId"], 24), text_field(u["userId"], 4)))
    body = b"".join(parts)
    return struct.pack("<I", len(body)) + body


def encode_attendance(punches, layout):
    """Attendance table: u32 total size of the records, then the records."""
    parts = []
    if layout == 8:
        rec = struct.Struct("<HBIB")
        for p in punches:
            parts.append(rec.pack(p["uid"], p["state"], p["time"], p["type"]))
    elif layout == 16:
        rec = struct.Struct("<IIBB6s")
        for p in punches:
            parts.append(rec.pack(
                _need_number(p["userId"], "userId", 0xFFFFFFFF),
                p["time"], p["state"], p["type"], b"\0" * 6))
    else:
        pad = layout - 40
        rec = struct.Struct("<H24sBIB8s%dx" % pad)
        for p in punches:
            parts.append(rec.pack(p["uid"], text_field(p["userId"], 24),
                                  p["state"], p["time"], p["type"], b"\0" * 8))
    body = b"".join(parts)
    return struct.pack("<I", len(body)) + body


def counters_payload(users, punches, size, counter_users=None,
                     counter_records=None):
    n_users = len(users) if counter_users is None else counter_users
    n_records = len(punches) if counter_records is None else counter_records
    fingers = len(users) * 2
    cards = sum(1 for u in users if u["cardNo"])
    fingers_cap = max(3000, fingers)
    users_cap = max(3000, len(users))
    rec_cap = max(100000, len(punches))
    block = [0] * 20
    block[4] = n_users
    block[6] = fingers
    block[8] = n_records
    block[10] = 0
    block[12] = cards
    block[14] = fingers_cap
    block[15] = users_cap
    block[16] = rec_cap
    block[17] = fingers_cap - fingers
    block[18] = users_cap - len(users)
    block[19] = rec_cap - len(punches)
    faces = [0, 0, 400]
    full = struct.pack("<20i", *block) + struct.pack("<3i", *faces)
    if size <= len(full):
        return full[:size]
    return full + b"\0" * (size - len(full))


# ---------------------------------------------------------------------------
# Terminal behaviour

class Answer:
    """What the terminal sends for one request.

    `packets` are delivered as one answer (see --tcp-delivery); each is
    (bytes, top_valid).  `raw` replaces everything with these exact bytes
    (a short reply).
    """

    def __init__(self):
        self.packets = []
        self.raw = None

    def add(self, packet, top_valid=True):
        self.packets.append((packet, top_valid))


class Session:
    """Per-client protocol state (one TCP connection, or one UDP peer)."""

    def __init__(self):
        self.session_id = None
        self.authorized = False
        self.buffer = None          # prepared table bytes
        self.buffer_table = None
        self.damaged = set()        # slices whose first attempt was damaged


class Terminal:
    def __init__(self, opts, users, punches, log):
        self.o = opts
        self.log = log
        self.user_table = encode_users(users, opts.user_layout)
        self.att_table = encode_attendance(punches, opts.attendance_layout)
        self.counters = counters_payload(users, punches, opts.counters_size,
                                         opts.counter_users,
                                         opts.counter_records)
        self.sid_rng = random.Random(opts.seed ^ 0x5A5A)
        self.lock = threading.Lock()

    # -- helpers -----------------------------------------------------------

    def new_session_id(self):
        if self.o.session_id is not None:
            return self.o.session_id
        with self.lock:
            return self.sid_rng.randint(1, 0xFFFF)

    def _fault(self, flag_all, codes, command):
        return flag_all or command in codes

    def reply_id_for(self, request_reply_id):
        if self.o.echo_reply_id is not None:
            return self.o.echo_reply_id
        return request_reply_id

    # -- request handling --------------------------------------------------

    def handle(self, sess, packet, transport):
        """Answer for one received packet (header already validated)."""
        command, _chk, req_sid, req_rid = HEADER.unpack_from(packet)
        payload = bytes(packet[8:])
        o = self.o
        rid = self.reply_id_for(req_rid)

        if self._fault(o.silent, o.silent_on, command):
            self.log("silent on %d" % command)
            return None

        def sid():
            if sess.session_id is not None:
                return sess.session_id
            return req_sid

        def single(code, data=b""):
            a = Answer()
            a.add(build_packet(code, sid(), rid, data))
            return a

        fail = o.fail_code

        if command in o.fail_on:
            ans = single(fail)
        elif command == CMD_OPEN_SESSION:
            sess.session_id = self.new_session_id()
            sess.authorized = False
            sess.buffer = None
            if o.open_reply_code is not None:
                code = o.open_reply_code
            elif o.require_auth:
                code = REPLY_UNAUTHORIZED
            else:
                code = REPLY_OK
                sess.authorized = True
            ans = single(code)
        elif command == CMD_AUTHORIZE:
            expected = comm_key(sid())
            if o.refuse_auth or payload != expected:
                self.log("authorize refused (got %s, key for session %d is %s)"
                         % (payload.hex(), sid(), expected.hex()))
                ans = single(REPLY_UNAUTHORIZED)
            else:
                sess.authorized = True
                ans = single(REPLY_OK)
        elif command == CMD_CLOSE_SESSION:
            ans = single(REPLY_OK)
            sess.session_id = None
            sess.authorized = False
            sess.buffer = None
        elif o.require_auth and not sess.authorized:
            ans = single(REPLY_UNAUTHORIZED)
        elif command == CMD_READ_COUNTERS:
            ans = single(REPLY_OK, self.counters)
        elif command == CMD_PREPARE_BUFFER:
            ans = self.prepare_buffer(sess, payload, transport, single)
        elif command == CMD_READ_BUFFER_CHUNK:
            ans = self.read_chunk(sess, payload, transport, sid(), rid, single)
        elif command == CMD_RELEASE_BUFFER:
            sess.buffer = None
            ans = single(fail if o.refuse_release else REPLY_OK)
        else:
            ans = single(fail)

        if self._fault(o.short_reply, o.short_reply_on, command):
            first = ans.packets[0][0]
            wire = tcp_top(first) + first if transport == "tcp" else first
            ans.raw = wire[:o.short_reply_bytes]
        if transport == "tcp" and self._fault(o.bad_tcp_top, o.bad_tcp_top_on,
                                              command):
            ans.packets = [(p, False) for (p, _v) in ans.packets]
        return ans

    def prepare_buffer(self, sess, payload, transport, single):
        o = self.o
        if len(payload) < 3:
            return single(o.fail_code)
        table = struct.unpack_from("<H", payload, 1)[0]
        if table == TABLE_USERS:
            data, name = self.user_table, "users"
        elif table == TABLE_ATTENDANCE:
            data, name = self.att_table, "attendance"
        else:
            return single(o.fail_code)
        sess.buffer = data
        sess.buffer_table = table
        sess.damaged = set()
        announce = len(data)
        forced = False
        if o.announce_size is not None and o.announce_table in (name, "both"):
            announce = o.announce_size
            forced = True
        inline_max = o.inline_limit
        if transport == "udp":
            inline_max = min(inline_max, UDP_INLINE_MAX)
        if not forced and len(data) <= inline_max:
            self.log("prepare %s: %d bytes inline" % (name, len(data)))
            return single(REPLY_DATA, data)
        self.log("prepare %s: %d bytes, announced %d" % (name, len(data), announce))
        return single(REPLY_OK, b"\0" + struct.pack("<I", announce & 0xFFFFFFFF)
                      + b"\0" * 4)

    def read_chunk(self, sess, payload, transport, sid, rid, single):
        o = self.o
        fail = o.fail_code
        if o.fail_chunk_always or sess.buffer is None or len(payload) < 8:
            return single(fail)
        start, size = struct.unpack_from("<II", payload)
        buf = sess.buffer
        if start >= len(buf) and size > 0:
            return single(fail)
        data = buf[start:start + size]

        damage = None
        if o.damage_first_chunk and (o.damage_chunk_start is None
                                     or o.damage_chunk_start == start):
            key = (start, size)
            if key not in sess.damaged:
                sess.damaged.add(key)
                damage = o.damage_first_chunk
                if damage == "bad-top" and transport != "tcp":
                    damage = None
        if damage == "fail":
            self.log("chunk %d:[%d] first attempt: failure code" % (start, size))
            return single(fail)

        if o.chunk_mode == "inline" and damage is None:
            return single(REPLY_DATA, data)

        a = Answer()
        a.add(build_packet(REPLY_DATA_FOLLOWS, sid, rid,
                           struct.pack("<I", len(data)) + b"\0" * 4))
        if transport == "tcp":
            step = o.tcp_data_max or len(data) or 1
        else:
            step = UDP_DATA_MAX
        for off in range(0, len(data), step):
            a.add(build_packet(REPLY_DATA, sid, rid, data[off:off + step]),
                  top_valid=(damage != "bad-top"))
        ack_code = fail if damage == "bad-ack" else REPLY_OK
        a.add(build_packet(ack_code, sid, rid))
        if damage:
            self.log("chunk %d:[%d] first attempt damaged: %s"
                     % (start, size, damage))
        return a


# ---------------------------------------------------------------------------
# Recording and logging

class Recorder:
    def __init__(self, path, record_sent):
        self.f = open(path, "a", encoding="utf-8") if path else None
        self.record_sent = record_sent
        self.lock = threading.Lock()

    def write(self, obj):
        if self.f is None:
            return
        line = json.dumps(obj, separators=(",", ":"))
        with self.lock:
            self.f.write(line + "\n")
            self.f.flush()

    def packet(self, direction, transport, conn, packet, tcp_top_ok=None,
               tcp_length=None, note=None):
        if self.f is None or (direction == "out" and not self.record_sent):
            return
        obj = {"dir": direction, "transport": transport, "conn": conn}
        if len(packet) >= 8:
            code, chk, sid, rid = HEADER.unpack_from(packet)
            obj.update({"command": code, "checksum": chk,
                        "checksum_ok": packet_checksum_ok(packet),
                        "session_id": sid, "reply_id": rid,
                        "payload": bytes(packet[8:]).hex()})
        else:
            obj["raw"] = bytes(packet).hex()
        if tcp_top_ok is not None:
            obj["tcp_top_ok"] = tcp_top_ok
            obj["tcp_length"] = tcp_length
        if note:
            obj["note"] = note
        self.write(obj)


def make_logger(verbose):
    lock = threading.Lock()

    def log(msg):
        if verbose:
            with lock:
                sys.stderr.write("zk_sim: %s\n" % msg)
                sys.stderr.flush()
    return log


def describe(packet):
    if len(packet) < 8:
        return "%d bytes %s" % (len(packet), bytes(packet).hex())
    code, _c, sid, rid = HEADER.unpack_from(packet)
    return "%d %s sid=%d rid=%d len=%d" % (code, COMMAND_NAMES.get(code, "?"),
                                           sid, rid, len(packet) - 8)


# ---------------------------------------------------------------------------
# Transports

class TcpClient(threading.Thread):
    def __init__(self, server, sock, conn_id):
        super().__init__(daemon=True)
        self.server = server
        self.sock = sock
        self.conn = conn_id
        self.sess = Session()
        self.rng = random.Random(server.opts.seed * 1000003 + conn_id)

    def run(self):
        srv = self.server
        log = srv.log
        buf = bytearray()
        try:
            self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
            while not srv.stopping.is_set():
                chunk = self.sock.recv(65536)
                if not chunk:
                    break
                buf += chunk
                while len(buf) >= 8:
                    m1, m2, length = TCP_TOP.unpack_from(buf)
                    top_ok = m1 == TCP_MARKER_1 and m2 == TCP_MARKER_2
                    if length < 8 or length > TCP_PACKET_MAX:
                        log("tcp#%d: unreadable request bytes %s"
                            % (self.conn, bytes(buf[:64]).hex()))
                        srv.rec.write({"dir": "in", "transport": "tcp",
                                       "conn": self.conn, "tcp_top_ok": False,
                                       "tcp_length": length,
                                       "raw": bytes(buf).hex()})
                        buf.clear()
                        break
                    if len(buf) < 8 + length:
                        break
                    packet = bytes(buf[8:8 + length])
                    del buf[:8 + length]
                    self.on_packet(packet, top_ok, length)
        except OSError as e:
            log("tcp#%d: %s" % (self.conn, e))
        finally:
            log("tcp#%d: closed" % self.conn)
            try:
                self.sock.close()
            except OSError:
                pass

    def on_packet(self, packet, top_ok, length):
        srv = self.server
        srv.log("tcp#%d in : %s%s" % (self.conn, describe(packet),
                                      "" if top_ok else " (bad top, ignored)"))
        srv.rec.packet("in", "tcp", self.conn, packet, top_ok, length)
        if not top_ok:
            return
        ans = srv.terminal.handle(self.sess, packet, "tcp")
        if ans is not None:
            self.deliver(ans)

    def _pause(self):
        gap = self.server.opts.tcp_gap_ms
        if gap > 0:
            time.sleep(gap / 1000.0)

    def deliver(self, ans):
        srv = self.server
        mode = srv.opts.tcp_delivery
        if ans.raw is not None:
            srv.log("tcp#%d out: short reply %s" % (self.conn, ans.raw.hex()))
            srv.rec.packet("out", "tcp", self.conn, ans.raw, note="short")
            self.sock.sendall(ans.raw)
            return
        wires = []
        for packet, valid in ans.packets:
            srv.log("tcp#%d out: %s%s" % (self.conn, describe(packet),
                                          "" if valid else " (bad top)"))
            srv.rec.packet("out", "tcp", self.conn, packet, valid,
                           len(packet))
            wires.append(tcp_top(packet, valid) + packet)
        if mode == "onepiece":
            self.sock.sendall(b"".join(wires))
        elif mode == "split":
            self.send_split(wires)
        else:
            for i, w in enumerate(wires):
                if i:
                    self._pause()
                self.sock.sendall(w)

    def send_split(self, wires):
        """Send the answer's bytes cut at pseudo-random positions.

        The first piece always holds the whole first packet when that packet
        is not a data packet (a client reads a reply's size or code from its
        first unit), and at least top plus header otherwise.
        """
        data = b"".join(wires)
        first = wires[0]
        code = HEADER.unpack_from(first, 8)[0]
        first_min = 16 if code == REPLY_DATA else len(first)
        rng = self.rng
        extra = rng.choice([0, 0, 1, rng.randint(2, 40)])
        cut = min(len(data), first_min + extra)
        pieces = [data[:cut]]
        pos = cut
        max_pieces = 14
        while pos < len(data):
            remaining = len(data) - pos
            if len(pieces) == 1:
                n = 1                                   # always one 1-byte piece
            elif len(pieces) >= max_pieces - 1:
                n = remaining
            else:
                r = rng.random()
                if r < 0.3:
                    n = 1
                elif r < 0.6:
                    n = rng.randint(2, 15)
                else:
                    n = rng.randint(16, max(16, remaining // 2))
            n = min(n, remaining)
            pieces.append(data[pos:pos + n])
            pos += n
        for i, p in enumerate(pieces):
            if i:
                self._pause()
            self.sock.sendall(p)


class UdpServer(threading.Thread):
    def __init__(self, server, sock, stray_sock):
        super().__init__(daemon=True)
        self.server = server
        self.sock = sock
        self.stray = stray_sock
        self.sessions = {}

    def run(self):
        srv = self.server
        while not srv.stopping.is_set():
            try:
                packet, addr = self.sock.recvfrom(65535)
            except OSError as e:
                if srv.stopping.is_set():
                    break
                srv.log("udp: %s" % e)
                continue
            conn = addr[1]
            if len(packet) < 8:
                srv.log("udp in from %s: short datagram %s" % (addr, packet.hex()))
                srv.rec.packet("in", "udp", conn, packet, note="short")
                continue
            srv.log("udp in  from %d: %s" % (conn, describe(packet)))
            srv.rec.packet("in", "udp", conn, packet)
            sess = self.sessions.setdefault(addr, Session())
            try:
                ans = srv.terminal.handle(sess, packet, "udp")
                if ans is not None:
                    self.deliver(ans, addr, packet)
            except OSError as e:
                srv.log("udp: send failed: %s" % e)

    def deliver(self, ans, addr, request):
        srv = self.server
        o = srv.opts
        conn = addr[1]
        if o.stray_datagram and ans.packets:
            first = ans.packets[0][0]
            _c, _k, sid, rid = HEADER.unpack_from(first)
            stray = build_packet(o.fail_code, sid, rid)
            srv.log("udp out to %d: stray %s from port %d"
                    % (conn, describe(stray), self.stray.getsockname()[1]))
            srv.rec.packet("out", "udp", conn, stray, note="stray")
            self.stray.sendto(stray, addr)
            time.sleep(0.002)
        if ans.raw is not None:
            srv.log("udp out to %d: short reply %s" % (conn, ans.raw.hex()))
            srv.rec.packet("out", "udp", conn, ans.raw, note="short")
            self.sock.sendto(ans.raw, addr)
            return
        gap = o.udp_gap_ms / 1000.0
        for packet, _valid in ans.packets:
            srv.log("udp out to %d: %s" % (conn, describe(packet)))
            srv.rec.packet("out", "udp", conn, packet)
            self.sock.sendto(packet, addr)
            if gap > 0:
                time.sleep(gap)


class Server:
    def __init__(self, opts, terminal, log, recorder):
        self.opts = opts
        self.terminal = terminal
        self.log = log
        self.rec = recorder
        self.stopping = threading.Event()
        self.tcp = None
        self.udp = None
        self.stray = None

    def bind(self):
        o = self.opts
        host = o.host
        tcp_port = o.port if o.port is not None else o.tcp_port
        udp_port = o.port if o.port is not None else o.udp_port
        attempts = 20 if (o.port == 0) else 1
        for attempt in range(attempts):
            tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            tcp.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            tcp.bind((host, tcp_port))
            port_t = tcp.getsockname()[1]
            udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
            try:
                udp.bind((host, port_t if o.port == 0 else udp_port))
            except OSError:
                tcp.close()
                udp.close()
                if attempt + 1 == attempts:
                    raise
                continue
            break
        tcp.listen(16)
        self.tcp, self.udp = tcp, udp
        self.stray = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
        self.stray.bind((host, 0))
        return tcp.getsockname()[1], udp.getsockname()[1]

    def start(self):
        threading.Thread(target=self.accept_loop, daemon=True).start()
        UdpServer(self, self.udp, self.stray).start()

    def accept_loop(self):
        conn_id = 0
        while not self.stopping.is_set():
            try:
                sock, addr = self.tcp.accept()
            except OSError:
                if self.stopping.is_set():
                    break
                continue
            conn_id += 1
            self.log("tcp#%d: connection from %s:%d" % (conn_id, addr[0], addr[1]))
            TcpClient(self, sock, conn_id).start()

    def stop(self):
        self.stopping.set()
        for s in (self.tcp, self.udp, self.stray):
            try:
                s.close()
            except (OSError, AttributeError):
                pass


# ---------------------------------------------------------------------------
# Command line

DESCRIPTION = """\
Simulated ZKTeco time-clock terminal on loopback (TCP and UDP).

It answers openSession (1000), authorize (1102), closeSession (1001),
readCounters (50), prepareBuffer (1503), readBufferChunk (1504) and
releaseBuffer (1502) as a terminal does, serving a user table and an
attendance table that are generated from --seed or loaded from --data.

The first line on stdout is a JSON object, e.g.
  {"host": "127.0.0.1", "tcp": 41234, "udp": 41235, "users": 12, "records": 1100}
Then it runs until SIGTERM/SIGINT, or stdin EOF with --exit-on-stdin-eof.
"""

EPILOG = """\
Buffered reads: prepareBuffer is answered with the whole table inline
(1501) when the table holds at most --inline-limit bytes, otherwise with
2000 and a 9-byte payload: 00, u32 table size, 4 zero bytes.  Each
readBufferChunk (u32 start, u32 size) is answered with 1501 + slice
(--chunk-mode inline) or with 1500 (payload u32 slice size + 4 zero bytes),
then data packets 1501 and an acknowledgement 2000 without payload
(--chunk-mode follows).  On UDP a data datagram holds at most 1024 data
bytes.  A slice running past the end of the buffer is cut short; one that
starts at or past the end is answered with --fail-code.

Generated data (default): --users users with uid 1..N, user id "1".."N",
names "Ana Lopez", "Bruno Diaz", "Carla Mendes", ...; uid 1 is an admin
with password "1234"; every third user has card number 100000+uid; group
"1".  Punches: 2 to 4 per user on every weekday of the 45 days before
today (state 1, type 0/1 alternating), sorted by time; with --records N
exactly N punches, reaching further back.

--data FILE.json: {"users": [{"uid": 1, "userId": "1", "name": "..",
"privilege": 0, "password": "", "cardNo": 0, "groupId": "1"}],
"attendance": [{"uid": 1, "userId": "1", "timestamp":
"2024-03-15T08:30:45", "state": 1, "type": 0}]}  (punches keep file order)

Record file (--record): one JSON line per packet, flushed at once:
{"dir": "in", "transport": "tcp"|"udp", "conn": N, "command": C,
 "checksum": K, "checksum_ok": true, "session_id": S, "reply_id": R,
 "payload": "hex", "tcp_top_ok": true, "tcp_length": L}
("tcp_top_ok"/"tcp_length" on TCP only; "conn" is the TCP connection
number or the client's UDP port; undecodable bytes appear as "raw").
With --record-sent, sent packets are added with "dir": "out".

Sessions: state (session id, authorisation, prepared buffer) is kept per
TCP connection and per UDP peer (address and port).  Every request is
answered whatever its checksum and session id (both are only recorded);
a TCP request whose top has wrong markers is recorded and not answered.
Packets sent carry the session id assigned, the request's reply id and a
checksum built like a client's.

Scripted faults, in order of precedence: --silent/--silent-on, --fail-on,
then the normal answer, which --short-reply/--short-reply-on and (TCP)
--bad-tcp-top/--bad-tcp-top-on then alter.  Flags taking a command code
may be repeated.
"""


def loopback_host(text):
    try:
        addr = ipaddress.IPv4Address(text)
    except ValueError:
        raise argparse.ArgumentTypeError("not an IPv4 address: %r" % text)
    if not addr.is_loopback:
        raise argparse.ArgumentTypeError("only loopback addresses are served: %r"
                                         % text)
    return text


def u16(text):
    v = int(text, 0)
    if not 0 <= v <= 0xFFFF:
        raise argparse.ArgumentTypeError("must be 0..65535")
    return v


def nonneg(text):
    v = int(text, 0)
    if v < 0:
        raise argparse.ArgumentTypeError("must not be negative")
    return v


def parse_args(argv):
    p = argparse.ArgumentParser(
        prog="zk_sim.py", description=DESCRIPTION, epilog=EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)

    g = p.add_argument_group("network")
    g.add_argument("--host", type=loopback_host, default="127.0.0.1",
                   help="loopback address to listen on (default 127.0.0.1)")
    g.add_argument("--tcp-port", type=u16, default=0,
                   help="TCP port, 0 = any free port (default 0)")
    g.add_argument("--udp-port", type=u16, default=0,
                   help="UDP port, 0 = any free port (default 0)")
    g.add_argument("--port", type=u16, default=None,
                   help="one port number for both TCP and UDP; 0 = a free "
                        "number usable on both (overrides --tcp-port/--udp-port)")
    g.add_argument("--tcp-delivery", choices=["whole", "split", "onepiece"],
                   default="whole",
                   help="how TCP answers are written: whole = each packet in "
                        "its own write, with --tcp-gap-ms between them; "
                        "split = the bytes of an answer cut at pseudo-random "
                        "positions (from --seed), at least one 1-byte piece, "
                        "each piece written separately; onepiece = reply, data "
                        "packets and acknowledgement of a slice in one write "
                        "(default whole)")
    g.add_argument("--tcp-gap-ms", type=float, default=3.0,
                   help="pause between separately written TCP pieces, ms "
                        "(default 3)")
    g.add_argument("--udp-gap-ms", type=float, default=0.0,
                   help="pause after each UDP datagram of an answer, ms "
                        "(default 0)")
    g.add_argument("--tcp-data-max", type=nonneg, default=0,
                   help="most data bytes per TCP data packet of a slice; "
                        "0 = the whole slice in one packet (default 0)")

    g = p.add_argument_group("data")
    g.add_argument("--seed", type=int, default=1,
                   help="seed for generated data, session ids and split "
                        "positions (default 1)")
    g.add_argument("--users", type=int, default=12,
                   help="number of generated users, 0..9999 (default 12)")
    g.add_argument("--records", type=nonneg, default=None,
                   help="exact number of generated punches (default: 2-4 per "
                        "user per weekday over the 45 days before today)")
    g.add_argument("--today", default=None,
                   help="date YYYY-MM-DD that generated punches lead up to "
                        "(default: today)")
    g.add_argument("--data", metavar="FILE.json", default=None,
                   help="load users and punches from this file instead of "
                        "generating them")
    g.add_argument("--dump-data", metavar="FILE.json", default=None,
                   help="write the data set in the --data format to this file "
                        "before serving")
    g.add_argument("--user-layout", type=int, choices=[28, 72], default=72,
                   help="user record size in bytes (default 72); in the 28 "
                        "layout names are cut to 8 bytes, user ids must be "
                        "numbers; in the 72 layout names to 24 bytes, user "
                        "ids to 4 bytes")
    g.add_argument("--attendance-layout", type=int, choices=[8, 16, 40, 48],
                   default=40,
                   help="attendance record size in bytes (default 40); 48 is "
                        "the 40-byte layout padded to 48; 16 needs numeric "
                        "user ids")

    g = p.add_argument_group("counters (readCounters)")
    g.add_argument("--counters-size", type=nonneg, default=92,
                   help="payload bytes of the counters reply: 92 = counter "
                        "block + face block, 80 = counter block only, fewer "
                        "= the block cut short (default 92)")
    g.add_argument("--counter-users", type=int, default=None,
                   help="report this user count instead of the real one")
    g.add_argument("--counter-records", type=int, default=None,
                   help="report this punch count instead of the real one")

    g = p.add_argument_group("session")
    g.add_argument("--session-id", type=u16, default=None,
                   help="session id to assign (default: pseudo-random "
                        "nonzero from --seed, the same sequence every run)")
    g.add_argument("--require-auth", action="store_true",
                   help="answer openSession with 2005; requests other than "
                        "openSession, authorize and closeSession get 2005 "
                        "until authorize succeeds")
    g.add_argument("--refuse-auth", action="store_true",
                   help="answer authorize with 2005 even for the right key")
    g.add_argument("--open-reply-code", type=u16, default=None,
                   help="answer openSession with this code (a session id is "
                        "still assigned)")

    g = p.add_argument_group("buffered reads")
    g.add_argument("--inline-limit", type=nonneg, default=1024,
                   help="tables of at most this many bytes (size word "
                        "included) come inline in the prepareBuffer reply; "
                        "0 = never (default 1024)")
    g.add_argument("--announce-size", type=nonneg, default=None,
                   help="announce this table size instead of the real one "
                        "(forces the announced-size answer)")
    g.add_argument("--announce-table", choices=["users", "attendance", "both"],
                   default="both",
                   help="table(s) --announce-size applies to (default both)")
    g.add_argument("--chunk-mode", choices=["follows", "inline"],
                   default="follows",
                   help="how readBufferChunk is answered: follows = 1500, "
                        "data packets 1501, acknowledgement 2000; inline = "
                        "1501 with the slice (default follows)")
    g.add_argument("--damage-first-chunk",
                   choices=["bad-ack", "bad-top", "fail"], default=None,
                   help="damage the first attempt of each slice (per prepared "
                        "buffer): bad-ack = acknowledgement carries "
                        "--fail-code; bad-top = data packet top with wrong "
                        "markers (TCP only; ignored on UDP); fail = "
                        "answer --fail-code.  A damaged attempt is always "
                        "in follows mode; the repeated request is answered "
                        "properly")
    g.add_argument("--damage-chunk-start", type=nonneg, default=None,
                   help="damage only the slice starting at this offset")
    g.add_argument("--fail-chunk-always", action="store_true",
                   help="answer every readBufferChunk with --fail-code")
    g.add_argument("--refuse-release", action="store_true",
                   help="answer releaseBuffer with --fail-code")

    g = p.add_argument_group("scripted faults")
    g.add_argument("--fail-code", type=u16, default=2001,
                   help="code used for failure answers (default 2001)")
    g.add_argument("--fail-on", type=u16, action="append", default=[],
                   metavar="CODE",
                   help="answer requests with this command code with "
                        "--fail-code")
    g.add_argument("--silent", action="store_true",
                   help="never answer anything")
    g.add_argument("--silent-on", type=u16, action="append", default=[],
                   metavar="CODE", help="never answer this command code")
    g.add_argument("--short-reply", action="store_true",
                   help="answer every request with only the first "
                        "--short-reply-bytes bytes of its first packet (TCP: "
                        "counted from the top; UDP: a short datagram)")
    g.add_argument("--short-reply-on", type=u16, action="append", default=[],
                   metavar="CODE", help="short reply only for this command code")
    g.add_argument("--short-reply-bytes", type=nonneg, default=5,
                   help="bytes sent by a short reply (default 5)")
    g.add_argument("--bad-tcp-top", action="store_true",
                   help="on TCP, send every packet with a top whose markers "
                        "are wrong (50 50 82 7D replaced by 82 7D 50 50)")
    g.add_argument("--bad-tcp-top-on", type=u16, action="append", default=[],
                   metavar="CODE", help="bad TCP top only for this command code")
    g.add_argument("--echo-reply-id", type=u16, default=None,
                   help="put this reply id in every packet sent instead of "
                        "echoing the request's")
    g.add_argument("--stray-datagram", action="store_true",
                   help="on UDP, before each answer send a datagram carrying "
                        "--fail-code with the right session and reply ids from "
                        "a second socket (same host, another port)")

    g = p.add_argument_group("diagnostics")
    g.add_argument("--record", metavar="FILE", default=None,
                   help="append one JSON line per received packet to FILE")
    g.add_argument("--record-sent", action="store_true",
                   help="also record sent packets (\"dir\": \"out\")")
    g.add_argument("--verbose", action="store_true", help="log to stderr")
    g.add_argument("--exit-on-stdin-eof", action="store_true",
                   help="exit when stdin reaches end of file")

    o = p.parse_args(argv)
    if not 0 <= o.users <= 9999:
        p.error("--users must be 0..9999")
    return o


def build_data(o):
    if o.data:
        users, punches = load_data(o.data)
    else:
        today = (dt.date.fromisoformat(o.today) if o.today
                 else dt.date.today())
        users = generate_users(o.users)
        punches = generate_attendance(users, o.records, o.seed, today)
    for p in punches:
        t = dt.datetime.fromisoformat(p["timestamp"])
        if t.year < 2000:
            raise ValueError("punch before 2000: %s" % p["timestamp"])
        p["time"] = encode_time(t)
        if p["time"] > 0xFFFFFFFF:
            raise ValueError("punch too late to encode: %s" % p["timestamp"])
    return users, punches


def main(argv=None):
    o = parse_args(sys.argv[1:] if argv is None else argv)
    log = make_logger(o.verbose)
    try:
        users, punches = build_data(o)
        if o.dump_data:
            with open(o.dump_data, "w", encoding="utf-8") as f:
                json.dump({"users": users,
                           "attendance": [{k: v for k, v in p.items()
                                           if k != "time"} for p in punches]},
                          f, indent=1)
        recorder = Recorder(o.record, o.record_sent)
        terminal = Terminal(o, users, punches, log=log)
    except (OSError, ValueError, KeyError) as e:
        sys.stderr.write("zk_sim: %s\n" % e)
        return 2

    server = Server(o, terminal, log, recorder)
    try:
        tcp_port, udp_port = server.bind()
    except OSError as e:
        sys.stderr.write("zk_sim: cannot listen: %s\n" % e)
        return 2
    server.start()
    log("users table %d bytes, attendance table %d bytes"
        % (len(terminal.user_table), len(terminal.att_table)))

    sys.stdout.write(json.dumps({"host": o.host, "tcp": tcp_port,
                                 "udp": udp_port, "users": len(users),
                                 "records": len(punches)}) + "\n")
    sys.stdout.flush()

    done = threading.Event()

    def on_signal(_sig, _frame):
        done.set()

    signal.signal(signal.SIGTERM, on_signal)
    signal.signal(signal.SIGINT, on_signal)

    if o.exit_on_stdin_eof:
        def watch_stdin():
            # Raw reads: no buffered-reader lock held at interpreter exit.
            try:
                while os.read(sys.stdin.fileno(), 4096):
                    pass
            except (OSError, ValueError):
                pass
            done.set()
        threading.Thread(target=watch_stdin, daemon=True).start()

    while not done.wait(0.2):
        pass
    log("stopping")
    server.stop()
    sys.stdout.flush()
    sys.stderr.flush()
    # Handler threads may be blocked in a socket call; leave without
    # waiting for them.
    os._exit(0)


if __name__ == "__main__":
    sys.exit(main())
