"""Fault plans: which requests the terminal answers wrongly, late, twice or
not at all, and how a slice's packets are damaged.

Slice faults (--udp-fault, --damage-packet) hit the first attempt of the
first slice of each prepared buffer; with --fault-every-slice the first
attempt of every slice, with --fault-always every attempt of those slices.
--slice-size-delta hits the first attempt of every slice (every attempt
with --fault-always).  An attempt is one readBufferChunk request
for a (start, size) pair.  Request faults that name a code (--late-reply-on,
--stale-answer-on) hit the first request with that code the simulator
receives, once per run; --restart-on hits the --restart-nth one.
"""

import random
import threading

UDP_FAULTS = ("lose", "duplicate", "reorder", "cut", "empty", "foreign")
LEGACY_DAMAGE = ("bad-ack", "bad-top", "fail")


class SliceFaults:
    """What is wrong with one attempt at one slice."""

    def __init__(self):
        self.legacy = None          # --damage-first-chunk kind
        self.udp = None             # --udp-fault kind
        self.udp_datagram = 2       # 1-based data datagram it hits
        self.damage_packet = None   # 1-based TCP data packet with a bad top
        self.size_delta = 0         # bytes announced and sent beyond the asked size
        self.attempt = 1

    def damaged(self):
        return bool(self.legacy or self.udp or self.damage_packet
                    or self.size_delta)

    def describe(self):
        parts = []
        if self.legacy:
            parts.append(self.legacy)
        if self.udp:
            parts.append("udp %s at datagram %d" % (self.udp, self.udp_datagram))
        if self.damage_packet:
            parts.append("bad top on data packet %d" % self.damage_packet)
        if self.size_delta:
            parts.append("size %+d" % self.size_delta)
        return ", ".join(parts)


class FaultPlan:
    def __init__(self, opts):
        self.o = opts
        self.lock = threading.Lock()
        self.late_done = set()
        self.stale_done = set()
        self.restart_seen = 0
        self.restarted = False

    # -- whole requests ------------------------------------------------------

    def silent(self, command):
        return self.o.silent or command in self.o.silent_on

    def fails(self, command):
        return command in self.o.fail_on

    def short(self, command):
        return self.o.short_reply or command in self.o.short_reply_on

    def bad_top(self, command):
        return self.o.bad_tcp_top or command in self.o.bad_tcp_top_on

    def _once(self, done, codes, command):
        if command not in codes:
            return False
        with self.lock:
            if command in done:
                return False
            done.add(command)
            return True

    def late_ms(self, command):
        """Hold-back for this request's answer, in ms (0: none)."""
        if self._once(self.late_done, self.o.late_reply_on, command):
            return self.o.late_reply_ms
        return 0

    def stale(self, command):
        """Whether this request is answered twice."""
        return self._once(self.stale_done, self.o.stale_answer_on, command)

    def restarts(self, command):
        """Whether the terminal restarts on this request: the
        --restart-nth request with a --restart-on code, once per run."""
        if command not in self.o.restart_on:
            return False
        with self.lock:
            if self.restarted:
                return False
            self.restart_seen += 1
            self.restarted = self.restart_seen == self.o.restart_nth
            return self.restarted

    # -- slices --------------------------------------------------------------

    def for_slice(self, sess, start, size, transport):
        """Faults of this attempt at slice (start, size); counts the attempt."""
        o = self.o
        key = (start, size)
        attempt = sess.slice_attempts.get(key, 0) + 1
        sess.slice_attempts[key] = attempt
        if sess.first_slice is None:
            sess.first_slice = key
        f = SliceFaults()
        f.attempt = attempt

        if o.damage_first_chunk and (o.damage_chunk_start is None
                                     or o.damage_chunk_start == start):
            if attempt == 1:
                f.legacy = o.damage_first_chunk
                if f.legacy == "bad-top" and transport != "tcp":
                    f.legacy = None

        if (o.fault_every_slice or key == sess.first_slice) and (
                o.fault_always or attempt == 1):
            if o.udp_fault and transport == "udp":
                f.udp = o.udp_fault
                f.udp_datagram = o.udp_fault_datagram
            if o.damage_packet and transport == "tcp":
                f.damage_packet = o.damage_packet
        # A wrong slice size hits every slice's first attempt.
        if o.slice_size_delta and (o.fault_always or attempt == 1):
            f.size_delta = o.slice_size_delta
        return f

    def tcp_packet_sizes(self, length, start, attempt):
        """Data bytes per TCP data packet for a slice of `length` bytes."""
        o = self.o
        if not length:
            return []
        if o.tcp_data_min:
            rng = random.Random("%d:%d:%d:%d" % (o.seed, start, length, attempt))
            lo, hi = o.tcp_data_min, o.tcp_data_max
            sizes = []
            left = length
            while left > 0:
                n = min(left, rng.randint(lo, hi))
                sizes.append(n)
                left -= n
            return sizes
        step = o.tcp_data_max or length
        full, rest = divmod(length, step)
        return [step] * full + ([rest] if rest else [])
