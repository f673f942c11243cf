#!/usr/bin/env python3
"""Local HTTPS stand-in for the ZEL attendance server, for tests and the demo.

Serves the four attendance endpoints (login, get-staffs, assign-staff,
sync-to-zel) from in-memory demo data over HTTPS on 127.0.0.1, plus a small
control API that lets tests script replies and inspect what was received.
Python standard library only.
"""

import argparse
import binascii
import datetime
import json
import os
import re
import secrets
import signal
import socket
import socketserver
import ssl
import string
import subprocess
import sys
import threading
import time
import traceback
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from pathlib import Path

BASE_PATH = "/api/attendance/"
CONTROL_PATH = "/__control/"
ALLOWED_HOST = "127.0.0.1"

DEFAULT_EMAIL = "admin@demo.pelodex.test"
DEFAULT_PASSWORD = "demo-password"
DEMO_ACCOUNT_NAME = "Demo Admin"
DEMO_COMPANY = "Demo Company"

UNAUTHENTICATED = {"message": "Unauthenticated."}

# The staff list of the default profile, which the test suites build on:
# staff 501..508 are linked to terminal uids 1..8; 509..512 are not linked
# yet, so a test can link them to terminal users 9..12.
TEST_STAFF = (
    (501, "José Álvarez", 1),
    (502, "Zoë Müller", 2),
    (503, "Çağla Öztürk", 3),
    (504, "François Lefèvre", 4),
    (505, "Amina Okafor", 5),
    (506, "Liam O'Connor", 6),
    (507, "Søren Nørgaard", 7),
    (508, "Mei Chen", 8),
    (509, "Ana Sofía Núñez", None),
    (510, "Pedro Alves", None),
    (511, "Hannah Schmidt", None),
    (512, "Łukasz Wiśniewski", None),
)

# The staff list of the demo profile (--profile demo), a company as the demo
# shows it: 501..522 are linked to terminal uids 1..22; 523 and 524 joined
# lately and are not linked yet (the terminal simulator's demo profile
# enrols them as uids 23 and 24, to be linked by hand on the home screen).
# The simulator reads this list from here.
DEMO_STAFF = (
    (501, "José Álvarez", 1),
    (502, "Zoë Müller", 2),
    (503, "Çağla Öztürk", 3),
    (504, "François Lefèvre", 4),
    (505, "Amina Okafor", 5),
    (506, "Liam O'Connor", 6),
    (507, "Søren Nørgaard", 7),
    (508, "Mei Chen", 8),
    (509, "Ana Sofía Núñez", 9),
    (510, "Pedro Alves", 10),
    (511, "Hannah Schmidt", 11),
    (512, "Łukasz Wiśniewski", 12),
    (513, "Priya Raman", 13),
    (514, "Tomás Ferreira", 14),
    (515, "Fatima Haddad", 15),
    (516, "Jonas Berg", 16),
    (517, "Aoife Brennan", 17),
    (518, "Kwame Mensah", 18),
    (519, "Elena Petrova", 19),
    (520, "Mateo Ruiz", 20),
    (521, "Yuki Tanaka", 21),
    (522, "Björn Lindqvist", 22),
    (523, "Grace Kim", None),
    (524, "Dario Conti", None),
)

PROFILES = {"test": TEST_STAFF, "demo": DEMO_STAFF}

HELP_EPILOG = f"""\
Start-up
  If --cert-dir lacks a valid CA/server set, tools/make_test_ca.sh makes one
  there first (its output goes to stderr). The first line on stdout, flushed
  as soon as the port is listening, is one JSON object:
    {{"url": "https://127.0.0.1:PORT{BASE_PATH}", "port": PORT,
     "ca": "/abs/DIR/ca.pem", "control": "https://127.0.0.1:PORT{CONTROL_PATH}",
     "pid": PID}}
  Nothing else is written to stdout. The server runs until SIGTERM or SIGINT
  (or end of stdin with --exit-with-stdin) and then exits with status 0.
  Only 127.0.0.1 is accepted as --host.

Endpoints (POST, JSON body, under {BASE_PATH})
  login         {{"email","password"}} -> 200 {{"status": true, "data": {{"name",
                "email","token","company"}}, "msg": "Login successful"}};
                wrong credentials -> 200 {{"status": "error", "msg": "Invalid email
                or password"}}; missing or non-text members -> 422
                {{"errors": [{{"code": "invalid", "message": "The email field is
                required."}}, ...]}}. The email is compared without regard
                to case. Every login makes a new token, like "3|" and 40
                letters and digits; all stay valid until /__control/reset.
  get-staffs    {{}} -> 200 {{"status": true, "data": [{{"id","name",
                "biometric_employee_id"}}...], "msg": ""}}
  assign-staff  {{"uid": "7", "staff_id": "501"}} (decimal texts) -> 200
                {{"status": true, "msg": ...}}; unknown staff -> 200 {{"status":
                false, "msg": "Staff not found"}}; bad members -> status false.
                Other staff keep their link (no uniqueness check).
  sync-to-zel   {{"from_date": "YYYY-MM-DD", "to_date": "YYYY-MM-DD", "logs":
                [{{"dateTime": "YYYY-MM-DDTHH:MM:SS.mmm[uuu]",
                "biometricEmployeeId": int, "isOut": bool}}]}} -> 200 {{"status":
                true, "msg": "N logs synced"}}; malformed -> 200 {{"status":
                false, "msg": ...}}.
  The last three need "Authorization: Bearer TOKEN" with a token from login,
  --token-fixed or /__control/token; otherwise 401 {{"message":
  "Unauthenticated."}}. Unknown paths give 404, other methods 405, both with
  a {{"message": ...}} body.
  Replies are JSON with non-ASCII letters escaped as \\uXXXX, Content-Type
  "application/json" (no charset), HTTP/1.1 with Content-Length.

Control API (no token; JSON; under {CONTROL_PATH}; never recorded)
  POST next     queue a canned reply (an object, or an array of objects):
                {{"path": "get-staffs" | "/full/path" | null (any request),
                 "status": 422, "reason": "Unprocessable Entity" (default:
                 the standard phrase), "content_type": "application/json"
                 (sent exactly; default "application/json"; null = no header),
                 one of "body_text": "..." (sent as UTF-8) |
                 "body_bytes_hex": "c3a9..." (raw bytes) | "body_json": value
                 (serialised as UTF-8, non-ASCII not escaped); none = empty,
                 "headers": [["Name", "value"], ...] (extra), "delay_ms": 0,
                 "hold": false (true: wait for POST release before replying),
                 "drop": false (true: close the connection without a reply),
                 "stall_ms": 0 (send the headers and the first half of the
                 body, wait this long, then send the rest),
                 "trickle_ms": 0 (send the headers at once, then the body one
                 byte at a time, this long apart),
                 "cut_at": null (send the headers, whole Content-Length, and
                 only this many body bytes, then close the connection
                 without the TLS close; the body's length sends it all
                 before the cut)}}
                A request outside {CONTROL_PATH} takes the oldest queued reply
                whose path matches (query ignored); it is sent instead of the normal handling
                (no token check, no state change), once. Reply: {{"queued": N}}.
  POST release  lets every reply held back by "hold" go on. Reply:
                {{"released": N}}.
  POST drop     {{"when": "read" | "handled" | null}}: until reset (or null),
                every request outside {CONTROL_PATH} ends with the connection
                closed and no reply: "read" right after reading and recording
                it (nothing handled, no canned reply taken), "handled" after
                handling it as usual (state changed, canned reply taken) in
                place of sending the reply.
  POST pace     {{"bytes_per_s": N, "stop_after": M | null}}: until reset (or
                {{"bytes_per_s": null}}), request bodies outside {CONTROL_PATH}
                are read at about N bytes a second; with "stop_after", reading
                stops after M bytes and the connection stays open, silent,
                until release or reset, then closes. Use --receive-buffer so
                that the client's bytes wait on the wire rather than in the
                stand-in's socket buffer.
  POST reset    clear the queue, tokens from login and /__control/token, the
                drop mode, the pace and the recorded requests; release held replies;
                restore the profile's staff and drop synced logs. Optional body
                {{"staffs": [{{"id": int, ...}}, ...]}} replaces that staff.
                The --record file is not truncated.
  POST token    {{"token": "..."}} makes that bearer token valid until reset.
  POST link     {{"staff_id": 508, "uid": 25 | null}}: sets (or, with null,
                clears) that staff member's biometric_employee_id as someone
                else would, behind the client's back; nothing is recorded.
                Reply: {{"staff": {{...}}}}; unknown staff -> 400.
  GET requests  JSON array of the recorded requests (record format below).
  GET state     {{"staffs": [...], "syncs": [{{"from_date","to_date","logs"}}],
                "logs": [all synced logs in order], "queued": N, "tokens": N,
                "held": N (replies waiting for release), "drop": null | "read" |
                "handled"}}

Record format (--record FILE: one line per request, flushed; same objects in
GET {CONTROL_PATH}requests): every request outside {CONTROL_PATH}, taken on
arrival (before any delay), as
  {{"method": "POST", "path": "/api/attendance/login" (request target as sent),
   "headers": [["Name", "value"], ...] (received order and case; values
   decoded as Latin-1, trailing blanks kept),
   "body": body decoded as UTF-8 with errors=surrogateescape (bytes that are
   not UTF-8 appear as lone surrogates U+DC80..U+DCFF),
   "body_hex": exact body bytes in lower-case hex}}
  Lines are ASCII: non-ASCII is escaped as \\uXXXX.
"""


def log(message):
    """Writes one line to stderr; never fails (the reader may be gone)."""
    try:
        sys.stderr.write(f"zel-standin: {message}\n")
        sys.stderr.flush()
    except (OSError, ValueError):
        pass


def json_bytes(value):
    return json.dumps(value, ensure_ascii=True, separators=(",", ":")).encode("ascii")


def profile_staff(profile):
    return [{"id": i, "name": n, "biometric_employee_id": b} for i, n, b in PROFILES[profile]]


def is_int(value):
    return isinstance(value, int) and not isinstance(value, bool)


class ConnectionCut(Exception):
    """Raised to end a connection abruptly (a canned reply's cut_at)."""


class CannedReply:
    """One scripted reply queued through /__control/next."""

    KEYS = {"path", "status", "reason", "content_type", "body_text",
            "body_bytes_hex", "body_json", "headers", "delay_ms", "hold", "drop", "stall_ms", "trickle_ms", "cut_at"}

    def __init__(self, fields):
        if not isinstance(fields, dict):
            raise ValueError("a canned reply must be a JSON object")
        unknown = set(fields) - self.KEYS
        if unknown:
            raise ValueError(f"unknown members: {sorted(unknown)}")

        self.path = fields.get("path")
        if self.path is not None and not isinstance(self.path, str):
            raise ValueError("path must be text or null")

        self.status = fields.get("status", 200)
        if not is_int(self.status) or not 200 <= self.status <= 599:
            raise ValueError("status must be an integer from 200 to 599")

        self.reason = fields.get("reason")
        if self.reason is not None:
            self._check_header_text("reason", self.reason)

        self.content_type = fields.get("content_type", "application/json")
        if self.content_type is not None:
            self._check_header_text("content_type", self.content_type)

        bodies = [k for k in ("body_text", "body_bytes_hex", "body_json") if k in fields]
        if len(bodies) > 1:
            raise ValueError("give at most one of body_text, body_bytes_hex, body_json")
        self.body = b""
        if "body_text" in fields:
            if not isinstance(fields["body_text"], str):
                raise ValueError("body_text must be text")
            self.body = fields["body_text"].encode("utf-8")
        elif "body_bytes_hex" in fields:
            try:
                self.body = binascii.unhexlify(fields["body_bytes_hex"])
            except (TypeError, binascii.Error) as exc:
                raise ValueError(f"body_bytes_hex: {exc}") from None
        elif "body_json" in fields:
            self.body = json.dumps(fields["body_json"], ensure_ascii=False).encode("utf-8")
        if self.status in (204, 304) and self.body:
            raise ValueError(f"status {self.status} cannot carry a body")

        self.headers = fields.get("headers", [])
        if not isinstance(self.headers, list):
            raise ValueError("headers must be an array of [name, value] pairs")
        for pair in self.headers:
            if not (isinstance(pair, list) and len(pair) == 2):
                raise ValueError("headers must be an array of [name, value] pairs")
            self._check_header_text("header name", pair[0])
            self._check_header_text("header value", pair[1])
            if pair[0].lower() in ("content-length", "content-type"):
                raise ValueError(f"set {pair[0]} through its own member, not headers")

        self.delay_ms = fields.get("delay_ms", 0)
        if not is_int(self.delay_ms) or self.delay_ms < 0:
            raise ValueError("delay_ms must be a non-negative integer")

        self.hold = fields.get("hold", False)
        if not isinstance(self.hold, bool):
            raise ValueError("hold must be a boolean")

        self.drop = fields.get("drop", False)
        if not isinstance(self.drop, bool):
            raise ValueError("drop must be a boolean")

        self.stall_ms = fields.get("stall_ms", 0)
        if not is_int(self.stall_ms) or self.stall_ms < 0:
            raise ValueError("stall_ms must be a non-negative integer")

        self.trickle_ms = fields.get("trickle_ms", 0)
        if not is_int(self.trickle_ms) or self.trickle_ms < 0:
            raise ValueError("trickle_ms must be a non-negative integer")

        self.cut_at = fields.get("cut_at")
        if self.cut_at is not None and (not is_int(self.cut_at) or not 0 <= self.cut_at <= len(self.body)):
            raise ValueError("cut_at must be an integer from 0 to the body's length")

    @staticmethod
    def _check_header_text(what, value):
        if not isinstance(value, str):
            raise ValueError(f"{what} must be text")
        if "\r" in value or "\n" in value:
            raise ValueError(f"{what} must not contain line breaks")
        try:
            value.encode("latin-1")
        except UnicodeEncodeError:
            raise ValueError(f"{what} must be Latin-1 text") from None

    def matches(self, target_path):
        if self.path is None:
            return True
        if self.path.startswith("/"):
            return self.path == target_path
        return target_path == BASE_PATH + self.path


class State:
    """All server state, in memory, guarded by one lock."""

    # A held reply goes on by itself after this long, so that a test that
    # forgets to release never leaves a thread behind for ever.
    HOLD_LIMIT_S = 120

    def __init__(self, email, password, fixed_tokens, record_path, profile="test"):
        self.profile = profile
        self.lock = threading.Lock()
        self.released = threading.Condition(self.lock)
        self.release_count = 0
        self.held = 0
        self.email = email
        self.password = password
        self.fixed_tokens = set(fixed_tokens)
        self.record_file = open(record_path, "a", encoding="ascii") if record_path else None
        self.token_counter = 0
        self.reset()

    def reset(self, staffs=None):
        with self.lock:
            self.staffs = staffs if staffs is not None else profile_staff(self.profile)
            self.syncs = []
            self.tokens = set()
            self.queue = []
            self.requests = []
            self.drop = None
            self.pace = None
            self.release_count += 1
            self.released.notify_all()

    def hold(self):
        """Waits until the next release (or reset); gives whether one came."""
        with self.lock:
            start = self.release_count
            self.held += 1
            try:
                return self.released.wait_for(lambda: self.release_count != start, self.HOLD_LIMIT_S)
            finally:
                self.held -= 1

    def release(self):
        with self.lock:
            held = self.held
            self.release_count += 1
            self.released.notify_all()
        return held

    def record(self, entry):
        with self.lock:
            self.requests.append(entry)
            if self.record_file:
                self.record_file.write(json.dumps(entry, ensure_ascii=True) + "\n")
                self.record_file.flush()

    def take_canned(self, target_path):
        with self.lock:
            for index, reply in enumerate(self.queue):
                if reply.matches(target_path):
                    return self.queue.pop(index)
        return None

    def new_token(self):
        alphabet = string.ascii_letters + string.digits
        with self.lock:
            self.token_counter += 1
            token = f"{self.token_counter}|" + "".join(secrets.choice(alphabet) for _ in range(40))
            self.tokens.add(token)
        return token

    def token_valid(self, token):
        with self.lock:
            return bool(token) and (token in self.tokens or token in self.fixed_tokens)

    def snapshot(self):
        with self.lock:
            return {
                "staffs": json.loads(json.dumps(self.staffs)),
                "syncs": json.loads(json.dumps(self.syncs)),
                "logs": [entry for batch in self.syncs for entry in batch["logs"]],
                "queued": len(self.queue),
                "tokens": len(self.tokens),
                "held": self.held,
                "drop": self.drop,
                "pace": self.pace,
            }


# ---------------------------------------------------------------- validation

DECIMAL_RE = re.compile(r"[0-9]+")
DATE_RE = re.compile(r"[0-9]{4}-[0-9]{2}-[0-9]{2}")
DATETIME_RE = re.compile(
    r"[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}\.[0-9]{3}(?:[0-9]{3})?")


def valid_date(text):
    if not isinstance(text, str) or not DATE_RE.fullmatch(text):
        return False
    try:
        datetime.date.fromisoformat(text)
    except ValueError:
        return False
    return True


def valid_datetime(text):
    if not isinstance(text, str) or not DATETIME_RE.fullmatch(text):
        return False
    try:
        datetime.datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%f")
    except ValueError:
        return False
    return True


def parse_json_object(body):
    """Returns the body's JSON object, or None when it is not one."""
    try:
        value = json.loads(body.decode("utf-8"))
    except (UnicodeDecodeError, ValueError):
        return None
    return value if isinstance(value, dict) else None


def sync_error(request):
    """Returns the refusal text for a malformed sync request, or None."""
    for name in ("from_date", "to_date"):
        if request.get(name) is None:
            return f"The {name} field is required."
        if not valid_date(request[name]):
            return f"The {name} field must be a date written YYYY-MM-DD."
    logs = request.get("logs")
    if logs is None:
        return "The logs field is required."
    if not isinstance(logs, list):
        return "The logs field must be an array."
    for index, entry in enumerate(logs):
        where = f"logs.{index}"
        if not isinstance(entry, dict):
            return f"The {where} entry must be an object."
        if not valid_datetime(entry.get("dateTime")):
            return (f"The {where}.dateTime field must be a local date-time "
                    "written YYYY-MM-DDTHH:MM:SS.mmm.")
        if not is_int(entry.get("biometricEmployeeId")):
            return f"The {where}.biometricEmployeeId field must be an integer."
        if not isinstance(entry.get("isOut"), bool):
            return f"The {where}.isOut field must be true or false."
    return None


# ------------------------------------------------------------------- server

class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "ZELStandIn/1.0"
    timeout = 60  # idle keep-alive connections are closed after this

    def version_string(self):
        return self.server_version

    # -- plumbing

    def log_message(self, format, *args):  # noqa: A002 - base class signature
        if not self.server.quiet:
            log(f"{self.address_string()} {format % args}")

    def log_error(self, format, *args):  # noqa: A002
        log(f"{self.address_string()} {format % args}")

    @property
    def state(self):
        return self.server.state

    def do_POST(self):
        self.dispatch()

    do_GET = do_PUT = do_PATCH = do_DELETE = do_POST

    def read_body(self, paced=False):
        pace = None
        if paced:
            with self.state.lock:
                pace = self.state.pace
        if "chunked" in self.headers.get("Transfer-Encoding", "").lower():
            chunks = []
            while True:
                size_line = self.rfile.readline(1024)
                size = int(size_line.split(b";")[0].strip(), 16)
                if size == 0:
                    while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                        pass
                    return b"".join(chunks)
                chunks.append(self.rfile.read(size))
                self.rfile.readline(1024)
        length = self.headers.get("Content-Length")
        if length is None:
            return b""
        length = int(length)
        if length < 0:
            raise ValueError("negative Content-Length")
        data = self.read_paced(length, pace) if pace else self.rfile.read(length)
        if len(data) != length:
            raise ValueError("body shorter than Content-Length")
        return data

    def read_paced(self, length, pace):
        """Reads `length` bytes at the pace's rate; stops reading for good
        (silent until release or reset) after its "stop_after" bytes."""
        chunks = []
        received = 0
        stop_after = pace.get("stop_after")
        started = time.monotonic()
        while received < length:
            if stop_after is not None and received >= stop_after:
                self.state.hold()
                raise ValueError("reading stopped on purpose")
            want = min(4096, length - received)
            if stop_after is not None:
                want = min(want, stop_after - received)
            chunk = self.rfile.read(want)
            if not chunk:
                break
            chunks.append(chunk)
            received += len(chunk)
            due = started + received / pace["bytes_per_s"]
            delay = due - time.monotonic()
            if delay > 0:
                time.sleep(delay)
        return b"".join(chunks)

    def send(self, status, body, content_type="application/json", reason=None, headers=(),
             stall_ms=0, trickle_ms=0, cut_at=None):
        """Sends one reply; a client that went away only ends the connection.
        A request taken under the drop mode "handled" gets no reply at all.
        With trickle_ms the body goes one byte at a time, that long apart;
        with cut_at only that many body bytes go (Content-Length still says
        the whole) and the connection is then cut."""
        if self.drop_reply:
            self.close_connection = True
            return
        try:
            self.send_response(status, reason)
            if content_type is not None:
                self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            for name, value in headers:
                self.send_header(name, value)
            self.end_headers()
            if cut_at is not None:
                body = body[:cut_at]
            if trickle_ms:
                self.wfile.flush()
                for index in range(len(body)):
                    time.sleep(trickle_ms / 1000.0)
                    self.wfile.write(body[index:index + 1])
                    self.wfile.flush()
                body = b""
            if stall_ms:
                half = len(body) // 2
                self.wfile.write(body[:half])
                self.wfile.flush()
                time.sleep(stall_ms / 1000.0)
                body = body[half:]
            self.wfile.write(body)
            self.wfile.flush()
            if cut_at is not None:
                self.cut_connection()
        except (OSError, ValueError) as exc:
            self.close_connection = True
            log(f"{self.address_string()} client went away before the reply: {exc!r}")

    def cut_connection(self):
        """Ends the connection at once, without the TLS close: the
        connection's thread closes the socket under it."""
        self.close_connection = True
        raise ConnectionCut()

    def send_json(self, status, value):
        self.send(status, json_bytes(value))

    # -- routing

    def dispatch(self):
        self.drop_reply = False
        path = urllib.parse.urlsplit(self.path).path
        try:
            body = self.read_body(paced=not path.startswith(CONTROL_PATH))
        except (ValueError, OSError) as exc:
            self.close_connection = True
            self.send_json(400, {"message": f"Bad request body: {exc}"})
            return

        if path.startswith(CONTROL_PATH):
            self.control(path[len(CONTROL_PATH):], body)
            return

        self.state.record({
            "method": self.command,
            "path": self.path,
            "headers": [[name, value] for name, value in self.headers.raw_items()],
            "body": body.decode("utf-8", "surrogateescape"),
            "body_hex": body.hex(),
        })

        with self.state.lock:
            drop = self.state.drop
        if drop == "read":
            self.close_connection = True
            return
        self.drop_reply = drop == "handled"

        canned = self.state.take_canned(path)
        if canned is not None:
            self.send_canned(canned)
            return

        try:
            self.api(path, body)
        except Exception:  # a fault of the stand-in itself: say so, keep serving
            log(traceback.format_exc())
            self.send_json(500, {"message": "Server Error"})

    def send_canned(self, reply):
        if reply.hold and not self.state.hold():
            log(f"{self.address_string()} held reply never released; sending it anyway")
        if reply.delay_ms:
            time.sleep(reply.delay_ms / 1000.0)
        if reply.drop:
            self.close_connection = True
            return
        self.send(reply.status, reply.body, reply.content_type, reply.reason, reply.headers,
                  reply.stall_ms, reply.trickle_ms, reply.cut_at)

    # -- the attendance endpoints

    def api(self, path, body):
        endpoint = path[len(BASE_PATH):] if path.startswith(BASE_PATH) else None
        routes = {
            "login": (False, self.login),
            "get-staffs": (True, self.get_staffs),
            "assign-staff": (True, self.assign_staff),
            "sync-to-zel": (True, self.sync_to_zel),
        }
        if endpoint not in routes:
            self.send_json(404, {"message": f"The route {path.lstrip('/')} could not be found."})
            return
        if self.command != "POST":
            self.send_json(405, {"message": f"The {self.command} method is not supported "
                                            f"for route {path.lstrip('/')}. Supported methods: POST."})
            return
        protected, handler = routes[endpoint]
        if protected and not self.state.token_valid(self.bearer_token()):
            self.send_json(401, UNAUTHENTICATED)
            return
        request = parse_json_object(body)
        handler(request)

    def bearer_token(self):
        value = self.headers.get("Authorization", "")
        if value[:7].lower() != "bearer ":
            return ""
        return value[7:].strip()

    def login(self, request):
        request = request if request is not None else {}
        errors = []
        for name in ("email", "password"):
            value = request.get(name)
            if value is None or value == "":
                errors.append({"code": "invalid", "message": f"The {name} field is required."})
            elif not isinstance(value, str):
                errors.append({"code": "invalid", "message": f"The {name} field must be a string."})
        if errors:
            self.send_json(422, {"errors": errors})
            return
        state = self.state
        if request["email"].lower() != state.email.lower() or request["password"] != state.password:
            self.send_json(200, {"status": "error", "msg": "Invalid email or password"})
            return
        self.send_json(200, {
            "status": True,
            "data": {
                "name": DEMO_ACCOUNT_NAME,
                "email": state.email,
                "token": state.new_token(),
                "company": DEMO_COMPANY,
            },
            "msg": "Login successful",
        })

    def refuse(self, message):
        self.send_json(200, {"status": False, "msg": message})

    def get_staffs(self, request):
        if request is None:
            self.refuse("Malformed request body: a JSON object is required.")
            return
        staffs = self.state.snapshot()["staffs"]
        self.send_json(200, {"status": True, "data": staffs, "msg": ""})

    def assign_staff(self, request):
        if request is None:
            self.refuse("Malformed request body: a JSON object is required.")
            return
        for name in ("uid", "staff_id"):
            value = request.get(name)
            if value is None:
                self.refuse(f"The {name} field is required.")
                return
            if not isinstance(value, str) or not DECIMAL_RE.fullmatch(value):
                self.refuse(f"The {name} field must be a decimal number written as text.")
                return
        uid, staff_id = int(request["uid"]), int(request["staff_id"])
        state = self.state
        with state.lock:
            staff = next((s for s in state.staffs if s.get("id") == staff_id), None)
            if staff is not None:
                staff["biometric_employee_id"] = uid
        if staff is None:
            self.refuse("Staff not found")
            return
        self.send_json(200, {"status": True, "msg": "Staff assigned successfully"})

    def sync_to_zel(self, request):
        if request is None:
            self.refuse("Malformed request body: a JSON object is required.")
            return
        problem = sync_error(request)
        if problem:
            self.refuse(problem)
            return
        batch = {"from_date": request["from_date"], "to_date": request["to_date"],
                 "logs": request["logs"]}
        with self.state.lock:
            self.state.syncs.append(batch)
        self.send_json(200, {"status": True, "msg": f"{len(batch['logs'])} logs synced"})

    # -- the control API

    def control(self, name, body):
        routes = {
            "next": ("POST", self.control_next),
            "release": ("POST", self.control_release),
            "drop": ("POST", self.control_drop),
            "pace": ("POST", self.control_pace),
            "reset": ("POST", self.control_reset),
            "token": ("POST", self.control_token),
            "link": ("POST", self.control_link),
            "requests": ("GET", self.control_requests),
            "state": ("GET", self.control_state),
        }
        if name not in routes:
            self.send_json(404, {"error": f"no control command {name!r}"})
            return
        method, handler = routes[name]
        if self.command != method:
            self.send_json(405, {"error": f"{CONTROL_PATH}{name} takes {method}"})
            return
        value = None
        if body.strip():
            try:
                value = json.loads(body.decode("utf-8"))
            except (UnicodeDecodeError, ValueError) as exc:
                self.send_json(400, {"error": f"body is not JSON: {exc}"})
                return
        try:
            handler(value)
        except ValueError as exc:
            self.send_json(400, {"error": str(exc)})

    def control_next(self, value):
        items = value if isinstance(value, list) else [value]
        replies = [CannedReply(fields) for fields in items]  # all or nothing
        with self.state.lock:
            self.state.queue.extend(replies)
            queued = len(self.state.queue)
        self.send_json(200, {"queued": queued})

    def control_release(self, _value):
        self.send_json(200, {"released": self.state.release()})

    def control_drop(self, value):
        if not isinstance(value, dict) or set(value) != {"when"} \
                or value["when"] not in ("read", "handled", None):
            raise ValueError('drop takes {"when": "read" | "handled" | null}')
        with self.state.lock:
            self.state.drop = value["when"]
        self.send_json(200, {"drop": value["when"]})

    def control_pace(self, value):
        if not isinstance(value, dict) or not set(value) <= {"bytes_per_s", "stop_after"} \
                or "bytes_per_s" not in value:
            raise ValueError('pace takes {"bytes_per_s": N | null, "stop_after": M | null}')
        rate, stop_after = value["bytes_per_s"], value.get("stop_after")
        if rate is not None and (not is_int(rate) or rate <= 0):
            raise ValueError("bytes_per_s must be a positive integer or null")
        if stop_after is not None and (not is_int(stop_after) or stop_after < 0):
            raise ValueError("stop_after must be a non-negative integer or null")
        with self.state.lock:
            self.state.pace = None if rate is None else {"bytes_per_s": rate, "stop_after": stop_after}
        self.send_json(200, {"pace": self.state.pace})

    def control_reset(self, value):
        staffs = None
        if value is not None:
            if not isinstance(value, dict) or set(value) - {"staffs"}:
                raise ValueError('reset takes no body or {"staffs": [...]}')
            staffs = value.get("staffs")
            if staffs is not None and not (
                    isinstance(staffs, list)
                    and all(isinstance(s, dict) and is_int(s.get("id")) for s in staffs)):
                raise ValueError('"staffs" must be an array of objects with an integer "id"')
        self.state.reset(staffs)
        self.send_json(200, {"reset": True})

    def control_token(self, value):
        if not isinstance(value, dict) or not isinstance(value.get("token"), str) \
                or not value["token"]:
            raise ValueError('token takes {"token": "non-empty text"}')
        with self.state.lock:
            self.state.tokens.add(value["token"])
        self.send_json(200, {"token": value["token"]})

    def control_link(self, value):
        if not isinstance(value, dict) or set(value) != {"staff_id", "uid"} \
                or not is_int(value["staff_id"]) \
                or not (value["uid"] is None or (is_int(value["uid"]) and value["uid"] >= 0)):
            raise ValueError('link takes {"staff_id": int, "uid": non-negative int | null}')
        with self.state.lock:
            staff = next((s for s in self.state.staffs if s.get("id") == value["staff_id"]), None)
            if staff is not None:
                staff["biometric_employee_id"] = value["uid"]
                staff = dict(staff)
        if staff is None:
            raise ValueError(f"no staff member {value['staff_id']}")
        self.send_json(200, {"staff": staff})

    def control_requests(self, _value):
        with self.state.lock:
            requests = list(self.state.requests)
        self.send_json(200, requests)

    def control_state(self, _value):
        self.send_json(200, self.state.snapshot())


class StandInServer(ThreadingHTTPServer):
    daemon_threads = True
    block_on_close = False
    request_queue_size = 64

    def __init__(self, address, ssl_context, state, quiet, receive_buffer=None):
        self.ssl_context = ssl_context
        self.receive_buffer = receive_buffer
        self.state = state
        self.quiet = quiet
        super().__init__(address, Handler)

    def server_bind(self):
        # Skips the host name lookup of HTTPServer.server_bind: no DNS traffic.
        if self.receive_buffer:
            # Set before listening, so that accepted connections start with it.
            self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, self.receive_buffer)
        socketserver.TCPServer.server_bind(self)
        host, port = self.server_address[:2]
        self.server_name = host
        self.server_port = port

    def finish_request(self, request, client_address):
        # The TLS handshake runs here, in the connection's own thread, so a
        # slow or failing client never holds up the accepting loop.
        request.settimeout(10)
        try:
            tls = self.ssl_context.wrap_socket(request, server_side=True)
        except (OSError, ValueError) as exc:
            log(f"{client_address[0]}:{client_address[1]} TLS handshake failed: {exc}")
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        except ConnectionCut:
            pass
        except (OSError, ValueError) as exc:
            log(f"{client_address[0]}:{client_address[1]} connection ended: {exc!r}")
        finally:
            try:
                tls.close()
            except OSError:
                pass

    def handle_error(self, request, client_address):
        log(f"error on connection from {client_address}:\n{traceback.format_exc()}")


# ----------------------------------------------------------------- start-up

CERT_FILES = ("ca.pem", "ca.key", "server.pem", "server.key")


def ensure_certificates(cert_dir):
    """Runs make_test_ca.sh for cert_dir; it keeps a valid existing set."""
    script = Path(__file__).resolve().parent / "make_test_ca.sh"
    result = subprocess.run(["bash", str(script), str(cert_dir)],
                            stdout=sys.stderr, stdin=subprocess.DEVNULL, check=False)
    missing = [f for f in CERT_FILES if not (cert_dir / f).is_file()]
    if result.returncode != 0 or missing:
        raise SystemExit(f"zel-standin: could not make certificates in {cert_dir} "
                         f"(exit {result.returncode}, missing {missing})")


def parse_args(argv):
    parser = argparse.ArgumentParser(
        prog="zel_standin.py",
        description="HTTPS stand-in for the ZEL attendance server (tests and demo).",
        epilog=HELP_EPILOG,
        formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cert-dir", required=True, metavar="DIR",
                        help="folder with ca.pem, server.pem, server.key "
                             "(made by tools/make_test_ca.sh when missing or stale)")
    parser.add_argument("--host", default=ALLOWED_HOST,
                        help="address to listen on; only 127.0.0.1 is accepted")
    parser.add_argument("--port", type=int, default=0,
                        help="TCP port; 0 (default) picks a free one")
    parser.add_argument("--record", metavar="FILE",
                        help="append one JSON line per received request to FILE")
    parser.add_argument("--token-fixed", metavar="TOKEN", action="append", default=[],
                        help="a bearer token that is always valid, also after reset "
                             "(may be repeated)")
    parser.add_argument("--email", default=DEFAULT_EMAIL,
                        help=f"demo account email (default {DEFAULT_EMAIL})")
    parser.add_argument("--password", default=DEFAULT_PASSWORD,
                        help=f"demo account password (default {DEFAULT_PASSWORD})")
    parser.add_argument("--profile", choices=sorted(PROFILES), default="test",
                        help="the staff list served: test (default; 12 staff, "
                             "8 linked to terminal uids 1..8) or demo (24 staff, "
                             "22 linked to uids 1..22, 2 not linked yet)")
    parser.add_argument("--receive-buffer", type=int, metavar="BYTES",
                        help="the receive buffer of every connection (small: a paced "
                             "read holds the client's bytes back on the wire)")
    parser.add_argument("--quiet", action="store_true",
                        help="do not log each request to stderr")
    parser.add_argument("--exit-with-stdin", action="store_true",
                        help="also stop when stdin reaches end of file "
                             "(so the server dies with a parent that holds the pipe)")
    args = parser.parse_args(argv)
    if args.host != ALLOWED_HOST:
        parser.error(f"--host must be {ALLOWED_HOST}: the stand-in listens on loopback only")
    if not 0 <= args.port <= 65535:
        parser.error("--port must be from 0 to 65535")
    if any(not t for t in args.token_fixed):
        parser.error("--token-fixed needs a non-empty token")
    return args


def main(argv=None):
    args = parse_args(sys.argv[1:] if argv is None else argv)
    cert_dir = Path(args.cert_dir).resolve()
    ensure_certificates(cert_dir)

    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.minimum_version = ssl.TLSVersion.TLSv1_2
    context.set_alpn_protocols(["http/1.1"])
    context.load_cert_chain(cert_dir / "server.pem", cert_dir / "server.key")

    state = State(args.email, args.password, args.token_fixed, args.record, args.profile)
    server = StandInServer((args.host, args.port), context, state, args.quiet, args.receive_buffer)
    port = server.server_address[1]

    stop = threading.Event()
    for signum in (signal.SIGTERM, signal.SIGINT):
        signal.signal(signum, lambda *_: stop.set())
    if args.exit_with_stdin:
        def watch_stdin():
            try:
                while sys.stdin.buffer.read(4096):
                    pass
            except (OSError, ValueError):
                pass
            stop.set()
        threading.Thread(target=watch_stdin, daemon=True).start()

    serving = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                               daemon=True)
    serving.start()
    print(json.dumps({
        "url": f"https://{ALLOWED_HOST}:{port}{BASE_PATH}",
        "port": port,
        "ca": str(cert_dir / "ca.pem"),
        "control": f"https://{ALLOWED_HOST}:{port}{CONTROL_PATH}",
        "pid": os.getpid(),
    }), flush=True)
    log(f"listening on https://{ALLOWED_HOST}:{port}{BASE_PATH}")

    while not stop.wait(0.5):
        pass
    log("stopping")
    server.shutdown()
    server.server_close()
    if state.record_file:
        state.record_file.close()
    return 0


if __name__ == "__main__":
    sys.exit(main())
