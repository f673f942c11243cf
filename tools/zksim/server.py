"""Transports: the TCP listener with one thread per connection, the UDP
socket, the record file and the diagnostics on stderr."""

import json
import random
import socket
import sys
import threading
import time

from .terminal import Session
from .wire import (HEADER, REPLY_DATA, TCP_MARKER_1, TCP_MARKER_2,
                   TCP_PACKET_MAX, TCP_TOP, build_packet, describe,
                   packet_checksum_ok, tcp_top)

# An answer of more packets than this is written in batches of at most
# WRITE_BATCH bytes (a slice of thousands of tiny packets), not one write
# and one pause per packet.
MANY_PACKETS = 100
WRITE_BATCH = 1 << 16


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

    def wants(self, direction):
        return self.f is not None and (direction == "in" or self.record_sent)

    def packet(self, direction, transport, conn, packet, tcp_top_ok=None,
               tcp_length=None, note=None, bad=None):
        if not self.wants(direction):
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
        if bad:
            obj["bad"] = bad
        self.write(obj)


class Log:
    """Diagnostics on stderr: verbose lines only with --verbose, bad
    requests always."""

    def __init__(self, verbose):
        self.verbose = verbose
        self.lock = threading.Lock()

    def _write(self, line):
        with self.lock:
            sys.stderr.write(line + "\n")
            sys.stderr.flush()

    def __call__(self, msg):
        if self.verbose:
            self._write("zk_sim: %s" % msg)

    def bad_request(self, where, reason):
        self._write("BAD REQUEST: %s: %s" % (where, reason))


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
                        reason = "unreadable bytes %s" % bytes(buf[:64]).hex()
                        log.bad_request("tcp#%d" % self.conn, reason)
                        srv.rec.write({"dir": "in", "transport": "tcp",
                                       "conn": self.conn, "tcp_top_ok": False,
                                       "tcp_length": length,
                                       "raw": bytes(buf).hex(), "bad": reason})
                        buf.clear()
                        break
                    if len(buf) < 8 + length:
                        break
                    packet = bytes(buf[8:8 + length])
                    top = bytes(buf[:4])
                    del buf[:8 + length]
                    self.on_packet(packet, top_ok, length, top)
        except OSError as e:
            log("tcp#%d: %s" % (self.conn, e))
        finally:
            log("tcp#%d: closed" % self.conn)
            try:
                self.sock.close()
            except OSError:
                pass

    def on_packet(self, packet, top_ok, length, top):
        srv = self.server
        where = "tcp#%d" % self.conn
        if srv.log.verbose:
            srv.log("%s in : %s%s" % (where, describe(packet),
                                      "" if top_ok else " (bad top, ignored)"))
        reasons = [] if top_ok else ["TCP top markers %s" % top.hex()]
        reasons += srv.terminal.check(self.sess, packet)
        bad = "; ".join(reasons) or None
        if bad:
            srv.log.bad_request("%s %s" % (where, describe(packet)), bad)
        srv.rec.packet("in", "tcp", self.conn, packet, top_ok, length, bad=bad)
        if not top_ok:
            return
        if srv.terminal.faults.restarts(HEADER.unpack_from(packet)[0]):
            # A terminal that restarts: the connection goes, unanswered.
            srv.log("%s: restarting, connection closed" % where)
            raise ConnectionAbortedError("restarted")
        ans = srv.terminal.handle(self.sess, packet, "tcp")
        if ans is not None:
            self.deliver(ans)

    def _pause(self):
        gap = self.server.opts.tcp_gap_ms
        if gap > 0:
            time.sleep(gap / 1000.0)

    def deliver(self, ans):
        if ans.delay_ms:
            time.sleep(ans.delay_ms / 1000.0)
        for i in range(ans.times):
            if i:
                self._pause()
            self.deliver_once(ans)

    def deliver_once(self, ans):
        srv = self.server
        mode = srv.opts.tcp_delivery
        if ans.raw is not None:
            srv.log("tcp#%d out: short reply %s" % (self.conn, ans.raw.hex()))
            srv.rec.packet("out", "tcp", self.conn, ans.raw, note="short")
            self.sock.sendall(ans.raw)
            return
        recording = srv.rec.wants("out")
        wires = []
        for packet, valid in ans.packets:
            if srv.log.verbose:
                srv.log("tcp#%d out: %s%s" % (self.conn, describe(packet),
                                              "" if valid else " (bad top)"))
            if recording:
                srv.rec.packet("out", "tcp", self.conn, packet, valid,
                               len(packet))
            wires.append(tcp_top(packet, valid) + packet)
        if ans.trailing:
            if recording:
                srv.rec.packet("out", "tcp", self.conn, ans.trailing[8:],
                               True, len(ans.trailing) - 8, note="trailing")
            wires[0] += ans.trailing
        if mode == "onepiece":
            self.sock.sendall(b"".join(wires))
        elif mode == "split":
            self.send_split(wires)
        else:
            self.send_whole(wires)

    def send_whole(self, wires):
        """Each packet in its own write, with a pause between writes; the
        data packets of an answer of very many packets go in batches."""
        writes = wires
        if len(wires) > MANY_PACKETS:
            writes = [wires[0]]
            batch, size = [], 0
            for w in wires[1:-1]:
                if batch and size + len(w) > WRITE_BATCH:
                    writes.append(b"".join(batch))
                    batch, size = [], 0
                batch.append(w)
                size += len(w)
            if batch:
                writes.append(b"".join(batch))
            writes.append(wires[-1])
        for i, w in enumerate(writes):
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
            where = "udp:%d" % conn
            if len(packet) < 8:
                reason = "datagram of %d bytes" % len(packet)
                srv.log.bad_request(where, reason)
                srv.rec.packet("in", "udp", conn, packet, note="short",
                               bad=reason)
                continue
            if srv.log.verbose:
                srv.log("udp in  from %d: %s" % (conn, describe(packet)))
            sess = self.sessions.setdefault(addr, Session())
            bad = "; ".join(srv.terminal.check(sess, packet)) or None
            if bad:
                srv.log.bad_request("%s %s" % (where, describe(packet)), bad)
            srv.rec.packet("in", "udp", conn, packet, bad=bad)
            if srv.terminal.faults.restarts(HEADER.unpack_from(packet)[0]):
                srv.log("%s: restarting, every session forgotten" % where)
                self.sessions.clear()
                continue
            try:
                ans = srv.terminal.handle(sess, packet, "udp")
                if ans is not None:
                    self.deliver(ans, addr)
            except OSError as e:
                srv.log("udp: send failed: %s" % e)

    def deliver(self, ans, addr):
        if ans.delay_ms:
            time.sleep(ans.delay_ms / 1000.0)
        for _ in range(ans.times):
            self.deliver_once(ans, addr)

    def deliver_once(self, ans, addr):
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
        recording = srv.rec.wants("out")
        send = self.sock.sendto
        for packet, _valid in ans.packets:
            if srv.log.verbose:
                srv.log("udp out to %d: %s" % (conn, describe(packet)))
            if recording:
                srv.rec.packet("out", "udp", conn, packet)
            send(packet, addr)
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
