"""Command line of the simulated terminal: options, data set, start-up line
and the run until a signal (or end of stdin)."""

import argparse
import datetime as dt
import ipaddress
import json
import os
import signal
import sys
import threading

from .faults import LEGACY_DAMAGE, UDP_FAULTS
from .server import Log, Recorder, Server
from .tables import (demo_attendance, demo_users, encode_times,
                     generate_attendance, generate_users, load_data,
                     standin_staff, warehouse_attendance, WAREHOUSE_USERS)
from .terminal import Terminal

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

Demo data (--profile demo): the server stand-in's demo staff (its
--profile demo) with a biometric id are terminal users of that uid under
their own names (letters outside Latin-1 lose their accents), its staff not
yet linked follow on the next uids, and generated users fill up to 25; at
least 3 users are linked to nobody, one or more of them matching no staff
member at all.  With the stand-in's demo staff: uids 1..22 linked, 23 and
24 its staff not linked yet, 25 nobody's; user id = uid.  Punches: 2 to 4 per user and working day over
the three months before --today (about 4 % of days off), each with the key
pressed (state 0 in, 2 break out, 3 back, 1 out); the last linked user
(22) works nights, 22:00 to 06:00 the next morning; one punch of user 1 is
dated 2000-01-01 by a reset clock, in the middle of the table.

Warehouse data (--profile warehouse): the demo site's second terminal,
with the same --seed and --today as the demo one: its first 6 users are
enrolled here too (same uid and user id); on about a third of their working
days a pair of punches around midday (break out, back), and now and then a
punch the demo terminal has too, to the second.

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
TCP connection and per UDP peer (address and port).  Packets sent carry
the session id assigned, the request's reply id and a checksum built like
a client's.

Request checks (always on): a request with a wrong checksum, an
openSession whose session id or reply id is not 0, a later request whose
session id is not the one assigned, or whose reply id follows neither the
reply id last sent nor the client's own last one (after an answer that did
not come, or came late, also the one it held before), a TCP request with a wrong top and a datagram under 8 bytes
are each written to stderr as "BAD REQUEST: <where>: <reason>" and get
"bad": "<reason>" in the record file.  They are answered all the same,
except a TCP request with a wrong top, which is not answered.

Scripted faults, in order of precedence: --silent/--silent-on, --fail-on,
then the normal answer, which --short-reply/--short-reply-on and (TCP)
--bad-tcp-top/--bad-tcp-top-on then alter; --late-reply-on holds it back
and --stale-answer-on sends it twice.  --restart-on comes before all of
them: the request is recorded and never answered.  Flags taking a command code may be
repeated.

Slice faults: --udp-fault and --damage-packet hit the first attempt of the
first slice of each prepared buffer (an attempt is one readBufferChunk for
a start and size); --fault-every-slice makes that the first attempt of
every slice, --fault-always every attempt.  --slice-size-delta hits the
first attempt of every slice (every attempt with --fault-always).  A slice
hit by --udp-fault or --damage-packet is answered in follows mode.
TCP answers of more than 100 packets (see --tcp-data-min) are written as
the reply, the data packets in writes of up to 64 KiB, and the
acknowledgement.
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


def positive(text):
    v = int(text, 0)
    if v < 1:
        raise argparse.ArgumentTypeError("must be 1 or more")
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
    g.add_argument("--tcp-data-min", type=positive, default=None,
                   metavar="N",
                   help="with --tcp-data-max M: data packets of pseudo-random "
                        "sizes in [N, M] (from --seed), e.g. 1 and 8 for a "
                        "slice in thousands of tiny packets")

    g = p.add_argument_group("data")
    g.add_argument("--seed", type=int, default=1,
                   help="seed for generated data, session ids and split "
                        "positions (default 1)")
    g.add_argument("--profile", choices=["default", "demo", "warehouse"], default="default",
                   help="generated data: default = --users users and "
                        "--records punches; demo = about 25 users named after "
                        "the server stand-in's demo staff (a few not linked) "
                        "and 2-4 punches per user and working day over the "
                        "three months before --today; warehouse = the demo "
                        "site's second terminal (see below); --users and "
                        "--records do not apply")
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
                   choices=LEGACY_DAMAGE, default=None,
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
    g.add_argument("--table-size", type=nonneg, default=None, metavar="N",
                   help="announce N as the table size and serve the table "
                        "padded with zeros or cut to N bytes (tables chosen by "
                        "--announce-table)")
    g.add_argument("--slice-size-delta", type=int, default=0, metavar="N",
                   help="the first attempt of each slice announces and sends "
                        "the asked size + N bytes (N may be negative; bytes "
                        "past the table are zeros)")
    g.add_argument("--inline-trailing", action="store_true",
                   help="on TCP, a 1501 reply carrying data inline is "
                        "followed in the same write by a whole extra packet "
                        "(replyOk with the same ids): bytes past its stated "
                        "length")
    g.add_argument("--udp-fault", choices=UDP_FAULTS, default=None,
                   help="damage the UDP data datagrams of a slice: lose = "
                        "datagram K not sent; duplicate = sent twice; reorder "
                        "= swapped with the next one; cut = cut to half its "
                        "data; empty = an empty datagram sent before it; "
                        "foreign = replaced by a well-formed --fail-code "
                        "packet that ends the slice (no acknowledgement).  "
                        "Hits the first attempt of the first slice of each "
                        "prepared buffer")
    g.add_argument("--udp-fault-datagram", type=positive, default=2,
                   metavar="K",
                   help="1-based data datagram of the slice that --udp-fault "
                        "hits; the last one when the slice has fewer "
                        "(default 2)")
    g.add_argument("--damage-packet", type=positive, default=None,
                   metavar="K",
                   help="on TCP, the K-th data packet of a slice (see "
                        "--tcp-data-max) goes with a top whose markers are "
                        "wrong; first attempt of the first slice of each "
                        "prepared buffer")
    g.add_argument("--fault-every-slice", action="store_true",
                   help="--udp-fault and --damage-packet hit the first attempt "
                        "of every slice")
    g.add_argument("--fault-always", action="store_true",
                   help="--udp-fault, --damage-packet and --slice-size-delta "
                        "hit every attempt, so that a client's retries run "
                        "out")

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
    g.add_argument("--late-reply-on", type=u16, action="append", default=[],
                   metavar="CODE",
                   help="hold back the answer to the first request with this "
                        "command code by --late-reply-ms; later requests on "
                        "that connection (or UDP) are answered after it")
    g.add_argument("--late-reply-ms", type=float, default=3000.0,
                   metavar="MS", help="hold-back of --late-reply-on (default 3000)")
    g.add_argument("--restart-on", type=u16, action="append", default=[],
                   metavar="CODE",
                   help="restart at the --restart-nth request with this "
                        "command code: on TCP the connection is closed "
                        "unanswered, on UDP it goes unanswered and every "
                        "session is forgotten; later sessions are served "
                        "afresh (once per run)")
    g.add_argument("--restart-nth", type=int, default=1, metavar="K",
                   help="which request --restart-on hits, counted over "
                        "its codes from 1 (default 1)")
    g.add_argument("--stale-answer-on", type=u16, action="append", default=[],
                   metavar="CODE",
                   help="answer the first request with this command code "
                        "twice, the same packets again right after")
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
    if o.tcp_data_min is not None:
        if not o.tcp_data_max:
            p.error("--tcp-data-min needs --tcp-data-max")
        if o.tcp_data_min > o.tcp_data_max:
            p.error("--tcp-data-min must not exceed --tcp-data-max")
    if o.profile in ("demo", "warehouse") and o.data:
        p.error("--profile %s and --data exclude each other" % o.profile)
    if o.restart_nth < 1:
        p.error("--restart-nth must be 1 or more")
    return o


def build_data(o):
    if o.data:
        users, punches = load_data(o.data)
    else:
        today = (dt.date.fromisoformat(o.today) if o.today
                 else dt.date.today())
        if o.profile == "demo":
            staff = standin_staff()
            users = demo_users(staff)
            linked = [bio for (_sid, _name, bio) in staff
                      if isinstance(bio, int) and 0 < bio <= 0xFFFF]
            punches = demo_attendance(users, o.seed, today,
                                      max(linked) if linked else None)
        elif o.profile == "warehouse":
            staff = standin_staff()
            office = demo_users(staff)
            linked = [bio for (_sid, _name, bio) in staff
                      if isinstance(bio, int) and 0 < bio <= 0xFFFF]
            office_punches = demo_attendance(office, o.seed, today,
                                             max(linked) if linked else None)
            users = office[:WAREHOUSE_USERS]
            punches = warehouse_attendance(office, office_punches, o.seed)
        else:
            users = generate_users(o.users)
            punches = generate_attendance(users, o.records, o.seed, today)
    encode_times(punches)
    return users, punches


def main(argv=None):
    o = parse_args(sys.argv[1:] if argv is None else argv)
    log = Log(o.verbose)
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
    except (OSError, ValueError, KeyError, OverflowError) as e:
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
