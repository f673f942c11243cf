"""The terminal's behaviour: per-client protocol state, the checks every
request must pass, and the answer to each request (with the faults of the
fault plan applied)."""

import random
import struct
import threading

from .wire import (CMD_AUTHORIZE, CMD_CLOSE_SESSION, CMD_OPEN_SESSION,
                   CMD_PREPARE_BUFFER, CMD_READ_BUFFER_CHUNK, CMD_READ_COUNTERS,
                   CMD_RELEASE_BUFFER, HEADER, REPLY_DATA, REPLY_DATA_FOLLOWS,
                   REPLY_OK, REPLY_UNAUTHORIZED, TABLE_ATTENDANCE, TABLE_USERS,
                   U32, UDP_DATA_MAX, UDP_INLINE_MAX, advance, build_packet,
                   code_name, comm_key, expected_checksum, tcp_top)
from .tables import counters_payload, encode_attendance, encode_users
from .faults import FaultPlan


class Answer:
    """What the terminal sends for one request.

    `packets` are delivered as one answer (see --tcp-delivery); each is
    (bytes, top_valid); on UDP each is one datagram.  `raw` replaces
    everything with these exact bytes (a short reply).  `trailing` (TCP)
    is written right after the first packet, in the same write.  The answer
    is held back `delay_ms` and sent `times` times.
    """

    def __init__(self):
        self.packets = []
        self.raw = None
        self.trailing = b""
        self.delay_ms = 0
        self.times = 1
        self.reply_id = None        # the reply id its packets carry

    def add(self, packet, top_valid=True):
        self.packets.append((packet, top_valid))


class Session:
    """Per-client protocol state (one TCP connection, or one UDP peer)."""

    def __init__(self):
        self.session_id = None
        self.authorized = False
        self.buffer = None          # prepared table bytes
        self.buffer_table = None
        self.slice_attempts = {}    # (start, size) -> attempts so far
        self.first_slice = None
        # The reply counters a correct client may hold now: the reply id of
        # the last answer it could read, or the last request's own counter
        # (a client advances it when its wait ran out or it gave up, so that
        # a late answer is never taken for the next one's); after a request
        # without a usable answer, or with a late one, also what it held
        # before.  Empty until the first answer.
        self.held_reply_ids = set()

    def accepted_reply_ids(self):
        return sorted({advance(r) for r in self.held_reply_ids})

    def answered(self, request_reply_id, reply_id, usable, late):
        """Notes what the client may hold after this request's answer
        (reply_id None: no answer)."""
        if reply_id is not None and usable and not late:
            self.held_reply_ids = {reply_id, request_reply_id}
            return
        self.held_reply_ids = self.held_reply_ids | {request_reply_id}
        if reply_id is not None and usable:
            self.held_reply_ids.add(reply_id)


def check_request(sess, packet):
    """Why this request is not one a correct client sends ([] if it is).

    A correct client builds the checksum over the header with the counter
    before its advance, opens with session id 0 and reply id 0, then
    carries the assigned session id and the counter after the reply id it
    last received (or, when its wait ran out, after its own last one).
    Call it before `Terminal.handle` takes the request.
    """
    reasons = []
    code, chk, sid, rid = HEADER.unpack_from(packet)
    want = expected_checksum(packet)
    if chk != want:
        reasons.append("checksum 0x%04x, expected 0x%04x" % (chk, want))
    if code == CMD_OPEN_SESSION:
        if sid != 0:
            reasons.append("session id %d on openSession, expected 0" % sid)
        if rid != 0:
            reasons.append("reply id %d on openSession, expected 0" % rid)
        return reasons
    if sess.session_id is not None and sid != sess.session_id:
        reasons.append("session id %d, expected %d" % (sid, sess.session_id))
    accepted = sess.accepted_reply_ids()
    if accepted and rid not in accepted:
        reasons.append("reply id %d, expected %s"
                       % (rid, " or ".join(str(r) for r in accepted)))
    return reasons


class Terminal:
    def __init__(self, opts, users, punches, log):
        self.o = opts
        self.log = log
        self.faults = FaultPlan(opts)
        self.user_table = encode_users(users, opts.user_layout)
        self.att_table = encode_attendance(punches, opts.attendance_layout)
        self.counters = counters_payload(users, punches, opts.counters_size,
                                         opts.counter_users,
                                         opts.counter_records)
        self.sized_tables = {}
        self.sid_rng = random.Random(opts.seed ^ 0x5A5A)
        self.lock = threading.Lock()

    # -- helpers -----------------------------------------------------------

    def new_session_id(self):
        if self.o.session_id is not None:
            return self.o.session_id
        with self.lock:
            return self.sid_rng.randint(1, 0xFFFF)

    def reply_id_for(self, request_reply_id):
        if self.o.echo_reply_id is not None:
            return self.o.echo_reply_id
        return request_reply_id

    def sized_table(self, name, data, size):
        """The table padded with zeros or cut to `size` bytes."""
        with self.lock:
            table = self.sized_tables.get(name)
            if table is None:
                table = data[:size] + bytes(max(0, size - len(data)))
                self.sized_tables[name] = table
            return table

    # -- request handling --------------------------------------------------

    def check(self, sess, packet):
        return check_request(sess, packet)

    def handle(self, sess, packet, transport):
        """Answer for one received packet (header already validated)."""
        command, _chk, req_sid, req_rid = HEADER.unpack_from(packet)
        ans = self._answer(sess, command, req_sid, req_rid, bytes(packet[8:]),
                           transport)
        if ans is None:
            sess.answered(req_rid, None, False, False)
            return None
        ans.reply_id = self.reply_id_for(req_rid)
        ans.delay_ms = self.faults.late_ms(command)
        usable = ans.raw is None and (transport != "tcp" or ans.packets[0][1])
        sess.answered(req_rid, ans.reply_id, usable, bool(ans.delay_ms))
        if ans.delay_ms:
            self.log("answer to %s held back %g ms" % (code_name(command),
                                                       ans.delay_ms))
        if self.faults.stale(command):
            ans.times = 2
            self.log("answer to %s sent twice" % code_name(command))
        return ans

    def _answer(self, sess, command, req_sid, req_rid, payload, transport):
        o = self.o
        faults = self.faults
        rid = self.reply_id_for(req_rid)

        if faults.silent(command):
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

        if faults.fails(command):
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
            ans = self.prepare_buffer(sess, payload, transport, sid(), rid,
                                      single)
        elif command == CMD_READ_BUFFER_CHUNK:
            ans = self.read_chunk(sess, payload, transport, sid(), rid, single)
        elif command == CMD_RELEASE_BUFFER:
            sess.buffer = None
            ans = single(fail if o.refuse_release else REPLY_OK)
        else:
            ans = single(fail)

        if faults.short(command):
            first = ans.packets[0][0]
            wire = tcp_top(first) + first if transport == "tcp" else first
            ans.raw = wire[:o.short_reply_bytes]
        if transport == "tcp" and faults.bad_top(command):
            ans.packets = [(p, False) for (p, _v) in ans.packets]
        return ans

    def inline(self, data, transport, sid, rid, single):
        """A 1501 reply carrying `data`; with --inline-trailing (TCP) a
        whole extra packet follows it in the same write."""
        ans = single(REPLY_DATA, data)
        if transport == "tcp" and self.o.inline_trailing:
            extra = build_packet(REPLY_OK, sid, rid)
            ans.trailing = tcp_top(extra) + extra
            self.log("inline reply of %d bytes with %d trailing bytes"
                     % (len(data), len(ans.trailing)))
        return ans

    def prepare_buffer(self, sess, payload, transport, sid, rid, single):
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
        chosen = o.announce_table in (name, "both")
        if o.table_size is not None and chosen:
            data = self.sized_table(name, data, o.table_size)
        sess.buffer = data
        sess.buffer_table = table
        sess.slice_attempts = {}
        sess.first_slice = None
        announce = len(data)
        forced = False
        if o.announce_size is not None and chosen:
            announce = o.announce_size
            forced = True
        if o.table_size is not None and chosen:
            forced = True
        inline_max = o.inline_limit
        if transport == "udp":
            inline_max = min(inline_max, UDP_INLINE_MAX)
        if not forced and len(data) <= inline_max:
            self.log("prepare %s: %d bytes inline" % (name, len(data)))
            return self.inline(data, transport, sid, rid, single)
        self.log("prepare %s: %d bytes, announced %d" % (name, len(data), announce))
        return single(REPLY_OK, b"\0" + U32.pack(announce & 0xFFFFFFFF) + b"\0" * 4)

    def read_chunk(self, sess, payload, transport, sid, rid, single):
        o = self.o
        fail = o.fail_code
        if o.fail_chunk_always or sess.buffer is None or len(payload) < 8:
            return single(fail)
        start, size = struct.unpack_from("<II", payload)
        buf = sess.buffer
        if start >= len(buf) and size > 0:
            return single(fail)
        f = self.faults.for_slice(sess, start, size, transport)
        if f.damaged():
            self.log("chunk %d:[%d] attempt %d damaged: %s"
                     % (start, size, f.attempt, f.describe()))
        if f.legacy == "fail":
            return single(fail)

        length = max(0, size + f.size_delta)
        data = memoryview(buf)[start:start + length]
        if f.size_delta > 0 and len(data) < length:
            data = bytes(data) + bytes(length - len(data))

        if o.chunk_mode == "inline" and not (f.legacy or f.udp
                                             or f.damage_packet):
            return self.inline(data, transport, sid, rid, single)

        a = Answer()
        a.add(build_packet(REPLY_DATA_FOLLOWS, sid, rid,
                           U32.pack(len(data)) + b"\0" * 4))
        ack_code = fail if f.legacy == "bad-ack" else REPLY_OK
        if transport == "tcp":
            off = 0
            bad_top = f.legacy == "bad-top"
            for i, n in enumerate(self.faults.tcp_packet_sizes(len(data), start,
                                                               f.attempt)):
                valid = not (bad_top or f.damage_packet == i + 1)
                a.add(build_packet(REPLY_DATA, sid, rid, data[off:off + n]),
                      top_valid=valid)
                off += n
            a.add(build_packet(ack_code, sid, rid))
            return a

        datagrams = [build_packet(REPLY_DATA, sid, rid, data[off:off + UDP_DATA_MAX])
                     for off in range(0, len(data), UDP_DATA_MAX)]
        ended = False
        if f.udp and datagrams:
            k = min(f.udp_datagram, len(datagrams)) - 1
            kind = f.udp
            if kind == "lose":
                del datagrams[k]
            elif kind == "duplicate":
                datagrams.insert(k, datagrams[k])
            elif kind == "reorder":
                j = k + 1 if k + 1 < len(datagrams) else k - 1
                if j >= 0:
                    datagrams[k], datagrams[j] = datagrams[j], datagrams[k]
            elif kind == "cut":
                d = datagrams[k]
                datagrams[k] = d[:8 + (len(d) - 8) // 2]
            elif kind == "empty":
                datagrams.insert(k, b"")
            elif kind == "foreign":
                datagrams[k:] = [build_packet(fail, sid, rid)]
                ended = True
        for d in datagrams:
            a.add(d)
        if not ended:
            a.add(build_packet(ack_code, sid, rid))
        return a
