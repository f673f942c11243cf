"""Tests of tools/zel_standin.py and tools/make_test_ca.sh over real HTTPS.

Run: python3 -m unittest tests/tools/test_zel_standin.py -v
"""

import http.client
import json
import os
import selectors
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
STANDIN = ROOT / "tools" / "zel_standin.py"
MAKE_CA = ROOT / "tools" / "make_test_ca.sh"
BASE = "/api/attendance/"
FIXED = "fixed-test-token"
EMAIL = "admin@demo.pelodex.test"
PASSWORD = "demo-password"


def start_standin(cert_dir, *extra):
    """Starts the stand-in; returns (process, first-line object)."""
    proc = subprocess.Popen(
        [sys.executable, str(STANDIN), "--cert-dir", str(cert_dir), "--quiet", *extra],
        stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    with selectors.DefaultSelector() as sel:
        sel.register(proc.stdout, selectors.EVENT_READ)
        if not sel.select(timeout=30):
            proc.kill()
            raise RuntimeError("stand-in printed no first line within 30 s")
    line = proc.stdout.readline()
    if not line:
        proc.wait(5)
        raise RuntimeError(f"stand-in exited with {proc.returncode} before its first line")
    return proc, json.loads(line)


def stop_standin(proc):
    proc.terminate()
    try:
        return proc.wait(10)
    finally:
        if proc.poll() is None:
            proc.kill()
        proc.stdout.close()


def tls_context(ca):
    return ssl.create_default_context(cafile=str(ca))


class StandInTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = Path(tempfile.mkdtemp(prefix="zel-standin-test-"))
        cls.cert_dir = cls.tmp / "certs"
        subprocess.run(["bash", str(MAKE_CA), str(cls.cert_dir), "--with-untrusted"],
                       check=True, stdout=subprocess.DEVNULL)
        cls.record = cls.tmp / "requests.jsonl"
        cls.proc, cls.info = start_standin(cls.cert_dir, "--record", str(cls.record),
                                           "--token-fixed", FIXED)
        cls.port = cls.info["port"]
        cls.context = tls_context(cls.cert_dir / "ca.pem")

    @classmethod
    def tearDownClass(cls):
        rc = stop_standin(cls.proc)
        shutil.rmtree(cls.tmp, ignore_errors=True)
        assert rc == 0, f"stand-in exited with {rc} on SIGTERM"

    def setUp(self):
        status, _ = self.control("POST", "reset")
        self.assertEqual(status, 200)

    # -- helpers

    def request(self, method, path, body=b"", headers=None, timeout=5):
        """Sends one request with exactly the given headers, in order."""
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context,
                                           timeout=timeout)
        try:
            conn.putrequest(method, path, skip_host=True, skip_accept_encoding=True)
            for name, value in headers or []:
                conn.putheader(name, value)
            conn.putheader("Content-Length", str(len(body)))
            conn.endheaders(body)
            reply = conn.getresponse()
            return reply.status, reply.reason, reply.getheaders(), reply.read()
        finally:
            conn.close()

    def api(self, endpoint, body, token=FIXED):
        headers = [("Host", "127.0.0.1"), ("Content-Type", "application/json; charset=UTF-8")]
        if token is not None:
            headers.append(("Authorization", "Bearer " + token))
        status, _, _, data = self.request("POST", BASE + endpoint,
                                          json.dumps(body).encode("utf-8"), headers)
        return status, json.loads(data)

    def control(self, method, name, body=None):
        data = b"" if body is None else json.dumps(body).encode("utf-8")
        status, _, _, reply = self.request(method, "/__control/" + name, data,
                                           [("Host", "127.0.0.1")])
        return status, json.loads(reply)

    def state(self):
        return self.control("GET", "state")[1]

    # -- start-up

    def test_first_line_names_url_port_and_ca(self):
        self.assertEqual(self.info["url"], f"https://127.0.0.1:{self.port}{BASE}")
        self.assertGreater(self.port, 0)
        self.assertEqual(Path(self.info["ca"]), (self.cert_dir / "ca.pem").resolve())

    def test_refuses_hosts_other_than_the_loopback_address(self):
        for host in ("0.0.0.0", "localhost", "::"):
            with self.subTest(host=host):
                run = subprocess.run([sys.executable, str(STANDIN), "--cert-dir",
                                      str(self.cert_dir), "--host", host],
                                     capture_output=True, timeout=30)
                self.assertNotEqual(run.returncode, 0)
                self.assertEqual(run.stdout, b"")

    # -- endpoints

    def test_login(self):
        status, first = self.api("login", {"email": EMAIL, "password": PASSWORD}, token=None)
        self.assertEqual(status, 200)
        self.assertIs(first["status"], True)
        self.assertEqual(list(first["data"]), ["name", "email", "token", "company"])
        self.assertEqual(first["data"]["company"], "Demo Company")
        _, second = self.api("login", {"email": EMAIL, "password": PASSWORD}, token=None)
        self.assertNotEqual(first["data"]["token"], second["data"]["token"])
        for reply in (first, second):  # every issued token works
            self.assertEqual(self.api("get-staffs", {}, token=reply["data"]["token"])[0], 200)

        refused = [{"email": EMAIL, "password": "wrong"},
                   {"email": "other@demo.pelodex.test", "password": PASSWORD}]
        for body in refused:
            with self.subTest(body=body):
                self.assertEqual(self.api("login", body, token=None),
                                 (200, {"status": "error", "msg": "Invalid email or password"}))

        invalid = [({"password": PASSWORD}, ["The email field is required."]),
                   ({"email": EMAIL, "password": 5}, ["The password field must be a string."]),
                   ({}, ["The email field is required.", "The password field is required."])]
        for body, messages in invalid:
            with self.subTest(body=body):
                status, reply = self.api("login", body, token=None)
                self.assertEqual(status, 422)
                self.assertEqual(reply["errors"],
                                 [{"code": "invalid", "message": m} for m in messages])

    def test_protected_endpoints_need_a_valid_bearer_token(self):
        _, login = self.api("login", {"email": EMAIL, "password": PASSWORD}, token=None)
        session_token = login["data"]["token"]
        self.control("POST", "reset")  # forgets session tokens, keeps --token-fixed
        bad_headers = [None, "Bearer ", "Bearer nope", "Bearer " + session_token,
                       "Basic " + FIXED, FIXED]
        for endpoint in ("get-staffs", "assign-staff", "sync-to-zel"):
            for authorization in bad_headers:
                with self.subTest(endpoint=endpoint, authorization=authorization):
                    headers = [("Host", "127.0.0.1")]
                    if authorization is not None:
                        headers.append(("Authorization", authorization))
                    status, _, _, body = self.request("POST", BASE + endpoint, b"{}", headers)
                    self.assertEqual((status, json.loads(body)),
                                     (401, {"message": "Unauthenticated."}))
        self.assertEqual(self.api("get-staffs", {})[0], 200)
        self.control("POST", "token", {"token": "granted"})
        self.assertEqual(self.api("get-staffs", {}, token="granted")[0], 200)

    def test_demo_staff_are_sent_as_ascii_json(self):
        status, _, headers, raw = self.request(
            "POST", BASE + "get-staffs", b"{}",
            [("Host", "127.0.0.1"), ("Authorization", "Bearer " + FIXED)])
        self.assertEqual(status, 200)
        self.assertEqual(dict(headers)["Content-Type"], "application/json")
        raw.decode("ascii")  # accented letters travel as \u escapes
        staffs = json.loads(raw)["data"]
        self.assertEqual([s["id"] for s in staffs], list(range(501, 513)))
        self.assertEqual([s["biometric_employee_id"] for s in staffs],
                         list(range(1, 9)) + [None] * 4)
        self.assertIn("José Álvarez", [s["name"] for s in staffs])

    def test_demo_profile_links_most_staff_and_keeps_it_over_reset(self):
        proc, info = start_standin(self.cert_dir, "--profile", "demo", "--token-fixed", FIXED)
        try:
            def staffs():
                conn = http.client.HTTPSConnection("127.0.0.1", info["port"], context=self.context,
                                                   timeout=5)
                try:
                    conn.request("POST", BASE + "get-staffs", b"{}",
                                 {"Host": "127.0.0.1", "Authorization": "Bearer " + FIXED})
                    return json.loads(conn.getresponse().read())["data"]
                finally:
                    conn.close()

            demo = staffs()
            self.assertEqual([s["id"] for s in demo], list(range(501, 525)))
            self.assertEqual([s["biometric_employee_id"] for s in demo],
                             list(range(1, 23)) + [None] * 2)
            names = [s["name"] for s in demo]
            self.assertEqual(len(set(names)), len(names))
            self.assertTrue(all(len(n.split()) >= 2 for n in names), names)

            conn = http.client.HTTPSConnection("127.0.0.1", info["port"], context=self.context,
                                               timeout=5)
            conn.request("POST", "/__control/reset", b"", {"Host": "127.0.0.1"})
            self.assertEqual(conn.getresponse().status, 200)
            conn.close()
            self.assertEqual(staffs(), demo)
        finally:
            self.assertEqual(stop_standin(proc), 0)

    def test_assign_links_a_staff_member_seen_by_get_staffs(self):
        self.assertEqual(self.api("assign-staff", {"uid": "9", "staff_id": "509"}),
                         (200, {"status": True, "msg": "Staff assigned successfully"}))
        staffs = self.api("get-staffs", {})[1]["data"]
        self.assertEqual(next(s for s in staffs if s["id"] == 509)["biometric_employee_id"], 9)

        before = self.state()["staffs"]
        refusals = [({"uid": "10", "staff_id": "999"}, "Staff not found"),
                    ({"uid": 10, "staff_id": "510"}, "must be a decimal number"),
                    ({"uid": "10", "staff_id": "5x"}, "must be a decimal number"),
                    ({"uid": "-1", "staff_id": "510"}, "must be a decimal number"),
                    ({"staff_id": "510"}, "The uid field is required.")]
        for body, message in refusals:
            with self.subTest(body=body):
                status, reply = self.api("assign-staff", body)
                self.assertEqual(status, 200)
                self.assertIs(reply["status"], False)
                self.assertIn(message, reply["msg"])
        self.assertEqual(self.state()["staffs"], before)

    def test_link_changes_a_link_behind_the_clients_back(self):
        self.assertEqual(self.control("POST", "link", {"staff_id": 508, "uid": 25}),
                         (200, {"staff": {"id": 508, "name": "Mei Chen", "biometric_employee_id": 25}}))
        self.control("POST", "link", {"staff_id": 501, "uid": None})
        staffs = {s["id"]: s["biometric_employee_id"] for s in self.api("get-staffs", {})[1]["data"]}
        self.assertEqual((staffs[508], staffs[501], staffs[502]), (25, None, 2))
        self.assertEqual(len(self.control("GET", "requests")[1]), 1)  # the control calls are not recorded
        before = self.state()["staffs"]
        for body in ({"staff_id": 999, "uid": 1}, {"staff_id": 508}, {"staff_id": "508", "uid": 1},
                     {"staff_id": 508, "uid": -1}, {"staff_id": 508, "uid": "1"}):
            with self.subTest(body=body):
                self.assertEqual(self.control("POST", "link", body)[0], 400)
        self.assertEqual(self.state()["staffs"], before)
        self.control("POST", "reset")
        self.assertEqual(next(s for s in self.state()["staffs"] if s["id"] == 508)["biometric_employee_id"], 8)

    def test_sync_stores_well_formed_logs_and_refuses_malformed_ones(self):
        logs = [{"dateTime": "2024-05-01T09:05:00.000", "biometricEmployeeId": 1, "isOut": False},
                {"dateTime": "2024-05-01T17:30:00.123456", "biometricEmployeeId": 1, "isOut": True}]
        body = {"from_date": "2024-05-01", "to_date": "2024-05-31", "logs": logs}
        self.assertEqual(self.api("sync-to-zel", body),
                         (200, {"status": True, "msg": "2 logs synced"}))
        self.assertEqual(self.api("sync-to-zel", dict(body, logs=[]))[1]["msg"], "0 logs synced")
        state = self.state()
        self.assertEqual(state["logs"], logs)
        self.assertEqual(state["syncs"][0], body)

        def with_log(**change):
            return dict(body, logs=[dict(logs[0], **change)])
        malformed = {
            "zone designator": with_log(dateTime="2024-05-01T09:05:00.000Z"),
            "no milliseconds": with_log(dateTime="2024-05-01T09:05:00"),
            "no such day": with_log(dateTime="2024-02-30T09:05:00.000"),
            "id as text": with_log(biometricEmployeeId="1"),
            "id with fraction": with_log(biometricEmployeeId=1.5),
            "isOut as number": with_log(isOut=0),
            "log not an object": dict(body, logs=[1]),
            "logs missing": {"from_date": "2024-05-01", "to_date": "2024-05-31"},
            "logs not an array": dict(body, logs={}),
            "bad from_date": dict(body, from_date="2024-5-1"),
            "to_date missing": {"from_date": "2024-05-01", "logs": []},
        }
        for case, bad in malformed.items():
            with self.subTest(case=case):
                status, reply = self.api("sync-to-zel", bad)
                self.assertEqual(status, 200)
                self.assertIs(reply["status"], False)
                self.assertTrue(reply["msg"])
        status, _, _, raw = self.request(
            "POST", BASE + "sync-to-zel", b"{not json",
            [("Host", "127.0.0.1"), ("Authorization", "Bearer " + FIXED)])
        self.assertIs(json.loads(raw)["status"], False)
        self.assertEqual(self.state()["logs"], logs)

    # -- canned replies

    def test_canned_replies_are_served_once_in_queue_order(self):
        latin1 = '{"msg":"Müller"}'.encode("latin-1")
        queued = [
            {"path": "get-staffs", "status": 422,
             "body_text": '{"errors":[{"code":"invalid","message":"The email field is required."}]}'},
            {"path": None, "status": 500, "content_type": "text/html", "body_text": "<html></html>"},
            {"path": "/api/attendance/get-staffs", "status": 200, "reason": "Fine",
             "content_type": "application/json; charset=ISO-8859-1", "body_bytes_hex": latin1.hex()},
        ]
        status, reply = self.control("POST", "next", queued)
        self.assertEqual((status, reply), (200, {"queued": 3}))

        expected = [  # (endpoint, status, reason, content type, body)
            ("login", 500, "Internal Server Error", "text/html", b"<html></html>"),
            ("get-staffs", 422, "Unprocessable Entity", "application/json",
             queued[0]["body_text"].encode()),
            ("get-staffs", 200, "Fine", "application/json; charset=ISO-8859-1", latin1),
        ]
        for endpoint, status, reason, content_type, body in expected:
            with self.subTest(endpoint=endpoint, status=status):
                # No token: a canned reply replaces the normal handling.
                got = self.request("POST", BASE + endpoint, b"{}", [("Host", "127.0.0.1")])
                headers = dict(got[2])
                self.assertEqual(got[:2], (status, reason))
                self.assertEqual(headers["Content-Type"], content_type)
                self.assertEqual(headers["Content-Length"], str(len(body)))
                self.assertEqual(got[3], body)
        self.assertEqual(self.state()["queued"], 0)
        self.assertEqual(self.api("get-staffs", {})[1]["status"], True)

    def test_canned_reply_without_content_type_or_body(self):
        self.control("POST", "next", {"status": 204, "content_type": None})
        status, _, headers, body = self.request("POST", BASE + "login", b"{}",
                                                [("Host", "127.0.0.1")])
        self.assertEqual((status, body), (204, b""))
        self.assertNotIn("Content-Type", dict(headers))

    def test_bad_canned_replies_are_refused_whole(self):
        bad = [{"status": 99}, {"status": "200"}, {"body_text": "a", "body_json": 1},
               {"body_bytes_hex": "zz"}, {"reason": "two\r\nlines"}, {"delay_ms": -1},
               {"colour": "red"}, [{"status": 200}, {"status": 1000}], "text"]
        for fields in bad:
            with self.subTest(fields=fields):
                self.assertEqual(self.control("POST", "next", fields)[0], 400)
        self.assertEqual(self.state()["queued"], 0)

    def test_trickled_and_cut_replies(self):
        body = b'{"status":true,"msg":"ok"}'
        # Trickled: headers at once, then one byte every 40 ms.
        self.control("POST", "next", {"body_bytes_hex": body.hex(), "trickle_ms": 40})
        conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context, timeout=5)
        try:
            started = time.monotonic()
            conn.request("POST", BASE + "login", b"{}", {"Host": "127.0.0.1"})
            reply = conn.getresponse()
            headers_after = time.monotonic() - started
            self.assertEqual(reply.read(), body)
            body_after = time.monotonic() - started
        finally:
            conn.close()
        self.assertLess(headers_after, 0.5)
        self.assertGreater(body_after, len(body) * 0.04 * 0.8)
        # Cut: the whole Content-Length announced, only cut_at bytes sent,
        # then the connection closes under TLS; cut at the body's length,
        # all of it comes first.
        for cut_at in (len(body) - 1, 3, 0, len(body)):
            with self.subTest(cut_at=cut_at):
                self.control("POST", "next", {"body_bytes_hex": body.hex(), "cut_at": cut_at})
                conn = http.client.HTTPSConnection("127.0.0.1", self.port, context=self.context,
                                                   timeout=5)
                try:
                    conn.request("POST", BASE + "login", b"{}", {"Host": "127.0.0.1"})
                    reply = conn.getresponse()
                    self.assertEqual(reply.getheader("Content-Length"), str(len(body)))
                    if cut_at < len(body):
                        with self.assertRaises((http.client.IncompleteRead, ConnectionError)):
                            reply.read()
                    else:
                        self.assertEqual(reply.read(), body)
                        # Then the connection ends (without the TLS close,
                        # which this client lets pass).
                        self.assertEqual(conn.sock.recv(1), b"")
                finally:
                    conn.close()
        for bad in ({"body_text": "ab", "cut_at": 3}, {"cut_at": -1}, {"trickle_ms": -5},
                    {"trickle_ms": "1"}):
            with self.subTest(bad=bad):
                self.assertEqual(self.control("POST", "next", bad)[0], 400)

    def test_delayed_reply_blocks_no_one_and_survives_an_impatient_client(self):
        self.control("POST", "next", [{"path": "get-staffs", "delay_ms": 1500, "body_text": "{}"},
                                      {"path": "sync-to-zel", "drop": True}])
        gave_up = threading.Event()

        def impatient():
            try:
                self.request("POST", BASE + "get-staffs", b"{}", [("Host", "127.0.0.1")],
                             timeout=0.3)
            except (TimeoutError, socket.timeout):
                gave_up.set()
        caller = threading.Thread(target=impatient)
        caller.start()
        time.sleep(0.1)
        started = time.monotonic()
        self.assertEqual(self.api("login", {"email": EMAIL, "password": PASSWORD},
                                  token=None)[0], 200)
        self.assertLess(time.monotonic() - started, 1.0)
        caller.join()
        self.assertTrue(gave_up.is_set())
        time.sleep(1.6)  # the delayed reply is now written to a closed connection

        with self.assertRaises(http.client.RemoteDisconnected):
            self.api("sync-to-zel", {})
        self.assertEqual(self.api("get-staffs", {})[0], 200)
        self.assertIsNone(self.proc.poll())

    def wait_until_held(self, count):
        deadline = time.monotonic() + 30
        while self.state()["held"] != count:
            self.assertLess(time.monotonic(), deadline, f"never {count} held replies")
            time.sleep(0.02)

    def test_held_reply_waits_for_release_and_reset_lets_it_go(self):
        for let_go in ("release", "reset"):
            with self.subTest(let_go=let_go):
                self.control("POST", "next", {"path": "get-staffs", "hold": True,
                                              "body_json": {"held": True}})
                answers = []
                caller = threading.Thread(target=lambda: answers.append(
                    self.api("get-staffs", {})))
                caller.start()
                self.wait_until_held(1)
                self.assertEqual(len(self.control("GET", "requests")[1]), 1)
                self.assertEqual(answers, [])
                self.assertEqual(self.api("get-staffs", {})[0], 200, "others are served meanwhile")
                status, reply = self.control("POST", let_go)
                self.assertEqual(status, 200)
                caller.join(30)
                self.assertEqual(answers, [(200, {"held": True})])
                self.assertEqual(self.state()["held"], 0)
                if let_go == "release":
                    self.assertEqual(reply, {"released": 1})
                    self.control("POST", "reset")

    def test_drop_modes_close_the_connection_without_a_reply(self):
        sync = {"from_date": "2024-05-01", "to_date": "2024-05-31", "logs": []}
        for when, stored in (("read", 0), ("handled", 1)):
            with self.subTest(when=when):
                self.control("POST", "reset")
                self.control("POST", "next", {"path": "get-staffs", "body_json": {"canned": 1}})
                self.assertEqual(self.control("POST", "drop", {"when": when}), (200, {"drop": when}))
                with self.assertRaises(http.client.RemoteDisconnected):
                    self.api("sync-to-zel", sync)
                with self.assertRaises(http.client.RemoteDisconnected):
                    self.api("get-staffs", {})
                state = self.state()
                self.assertEqual(len(state["syncs"]), stored)
                self.assertEqual(state["queued"], 1 - stored, "\"handled\" takes the canned reply")
                self.assertEqual(state["drop"], when)
                self.assertEqual(len(self.control("GET", "requests")[1]), 2)
        self.control("POST", "drop", {"when": None})
        self.assertEqual(self.api("sync-to-zel", sync)[0], 200)
        self.control("POST", "drop", {"when": "read"})
        self.control("POST", "reset")
        self.assertIsNone(self.state()["drop"])
        for bad in ({"when": "later"}, {}, {"when": "read", "x": 1}):
            self.assertEqual(self.control("POST", "drop", bad)[0], 400)

    # -- recording

    def test_requests_are_recorded_exactly_as_received(self):
        headers = [("Host", "127.0.0.1"), ("Content-Type", "application/json; charset=UTF-8"),
                   ("Accept", "application/json"), ("Authorization", "Bearer ")]
        body = '{"name":"Zoë"}'.encode("utf-8") + b"\xff"
        self.request("POST", BASE + "get-staffs?x=1", body, headers)
        self.state()  # control requests are not recorded

        recorded = self.control("GET", "requests")[1]
        self.assertEqual(len(recorded), 1)
        entry = recorded[0]
        self.assertEqual(entry["method"], "POST")
        self.assertEqual(entry["path"], BASE + "get-staffs?x=1")
        self.assertEqual(entry["headers"],
                         [list(h) for h in headers] + [["Content-Length", str(len(body))]])
        self.assertEqual(entry["body"], body.decode("utf-8", "surrogateescape"))
        self.assertEqual(bytes.fromhex(entry["body_hex"]), body)
        last_line = self.record.read_text(encoding="ascii").splitlines()[-1]
        self.assertEqual(json.loads(last_line), entry)

        self.control("POST", "reset")
        self.assertEqual(self.control("GET", "requests")[1], [])

    # -- TLS and certificates

    def test_certificate_names_and_trust(self):
        def handshake(ca, server_hostname, port):
            with socket.create_connection(("127.0.0.1", port), timeout=5) as raw:
                with tls_context(ca).wrap_socket(raw, server_hostname=server_hostname):
                    pass

        handshake(self.cert_dir / "ca.pem", "localhost", self.port)
        with self.assertRaises(ssl.SSLCertVerificationError):
            handshake(self.cert_dir / "ca.pem", "zel.example", self.port)

        proc, info = start_standin(self.cert_dir / "untrusted")
        try:
            with self.assertRaises(ssl.SSLCertVerificationError):
                handshake(self.cert_dir / "ca.pem", "127.0.0.1", info["port"])
            handshake(self.cert_dir / "untrusted" / "ca.pem", "127.0.0.1", info["port"])
        finally:
            self.assertEqual(stop_standin(proc), 0)
        self.assertEqual(self.api("get-staffs", {})[0], 200)  # failed handshakes harm no one

    def test_make_test_ca_reuses_valid_files_and_replaces_broken_ones(self):
        work = self.tmp / "ca-copy"
        shutil.copytree(self.cert_dir, work)
        files = ["ca.pem", "ca.key", "server.pem", "server.key"]

        def contents():
            return {f: (work / f).read_bytes() for f in files}
        before = contents()
        subprocess.run(["bash", str(MAKE_CA), str(work)], check=True, stdout=subprocess.DEVNULL)
        self.assertEqual(contents(), before)

        breakages = {
            "missing key": lambda: (work / "server.key").unlink(),
            "server from another CA": lambda: shutil.copy(
                work / "untrusted" / "server.pem", work / "server.pem"),
            "key of another certificate": lambda: shutil.copy(
                work / "untrusted" / "server.key", work / "server.key"),
        }
        for case, breakage in breakages.items():
            with self.subTest(case=case):
                breakage()
                subprocess.run(["bash", str(MAKE_CA), str(work)], check=True,
                               stdout=subprocess.DEVNULL)
                self.assertNotEqual(contents()["ca.pem"], before["ca.pem"])
                verify = subprocess.run(["openssl", "verify", "-CAfile", str(work / "ca.pem"),
                                         str(work / "server.pem")], capture_output=True)
                self.assertEqual(verify.returncode, 0, verify.stderr)
                before = contents()
                self.assertEqual(oct((work / "server.key").stat().st_mode & 0o777), "0o600")


if __name__ == "__main__":
    unittest.main()
