#!/usr/bin/env python3
"""Runs the Windows test programs and the host under Wine, headless.

A session (one Xvfb display and one wineserver kept alive between runs) saves
Wine's start-up for every run; a run without a session gets a display of its
own and ends its wineserver afterwards. Every Wine call has a hard time limit:
when it passes, the process group is killed and the prefix's wineserver too,
so a hung Wine never hangs the caller. The session's Xvfb ends by itself after
SESSION_LIMIT seconds and its wineserver two minutes after the last Wine
process, should the stop never come.

  wine_tests.py start PREFIX             make the prefix once, start the session
  wine_tests.py stop PREFIX              end the session and its wineserver
  wine_tests.py program PREFIX [--timeout S] EXE ARG…
                                         run a test program, pass its exit code on
  wine_tests.py host PREFIX BINDIR CASE  run pelodex.exe with the test engine
                                         and check what it did (CASE below)
"""
import fcntl
import json
import os
import select
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time

RUN_TIMEOUT = 60
PREFIX_TIMEOUT = 240
SESSION_LIMIT = 1800
SCREEN = "2560x1600x24"


def wine_binary():
    for candidate in (os.environ.get("PELODEX_WINE"), shutil.which("wine64"), "/usr/lib/wine/wine64",
                      shutil.which("wine")):
        if candidate and os.path.exists(candidate):
            return candidate
    sys.exit("wine_tests: no wine64 found")


def wineserver_binary():
    wine = os.path.realpath(wine_binary())
    for candidate in (os.path.join(os.path.dirname(wine), "wineserver"), shutil.which("wineserver"),
                      "/usr/lib/wine/wineserver"):
        if candidate and os.path.exists(candidate):
            return candidate
    sys.exit("wine_tests: no wineserver found")


def base_environment(prefix):
    env = dict(os.environ)
    env.update({
        "WINEPREFIX": prefix,
        "WINEDEBUG": "-all",
        "WINEARCH": "win64",
        # No Mono or Gecko installers.
        "WINEDLLOVERRIDES": "mscoree,mshtml=",
    })
    for name in ("PELODEX_TEST_REPORT", "PELODEX_TEST_FAIL_VIEW", "PELODEX_TEST_RESIZE",
                 "PELODEX_TEST_CLOSE_AFTER_FIRST_FRAME"):
        env.pop(name, None)
    return env


def stop_wineserver(prefix, wait=True):
    env = base_environment(prefix)
    try:
        subprocess.run([wineserver_binary(), "-k"], env=env, timeout=20, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait:
            subprocess.run([wineserver_binary(), "-w"], env=env, timeout=20, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        pass


def start_xvfb(limit=None):
    """Starts Xvfb on a free display in a process group of its own; (process,
    display name). With a limit, Xvfb is killed after that many seconds."""
    read_end, write_end = os.pipe()
    command = ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"]
    if limit:
        command = ["timeout", "-s", "KILL", str(limit)] + command
    process = subprocess.Popen(command, pass_fds=(write_end,), stdin=subprocess.DEVNULL,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
    os.close(write_end)
    number = b""
    deadline = time.monotonic() + 30
    while not number.endswith(b"\n") and time.monotonic() < deadline:
        ready, _, _ = select.select([read_end], [], [], 1)
        if ready:
            chunk = os.read(read_end, 16)
            if not chunk:
                break
            number += chunk
    os.close(read_end)
    if not number.strip():
        kill_group(process.pid)
        sys.exit("wine_tests: Xvfb did not start")
    return process, ":" + number.decode().strip()


def kill_group(pid):
    for sig in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.killpg(pid, sig)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 5
        while time.monotonic() < deadline:
            try:
                os.killpg(pid, 0)
            except ProcessLookupError:
                return
            time.sleep(0.1)


class Display:
    """The session's display, or an Xvfb server of its own for one Wine run
    (whose wineserver is then ended after the run)."""

    def __init__(self, prefix=None):
        self.prefix = prefix

    def __enter__(self):
        self.process = None
        self.name = session_display(self.prefix) if self.prefix else None
        if not self.name:
            self.process, self.name = start_xvfb()
        return self

    def __exit__(self, *exc):
        if self.process:
            if self.prefix:
                stop_wineserver(self.prefix)
            kill_group(self.process.pid)
            self.process.wait()


def session_file(prefix):
    return prefix + ".session"


def session_display(prefix):
    """The display of the running session, if there is one."""
    try:
        with open(session_file(prefix)) as f:
            display, pid = f.read().split()
        os.killpg(int(pid), 0)
        return display
    except (OSError, ValueError):
        return None


def keep_profile_in_prefix(prefix):
    """Wine links the user's Documents, Desktop and the like to the Linux
    home; the programs run here must write inside the prefix instead."""
    users = os.path.join(prefix, "drive_c", "users")
    for user in os.listdir(users) if os.path.isdir(users) else []:
        profile = os.path.join(users, user)
        for name in os.listdir(profile):
            path = os.path.join(profile, name)
            if os.path.islink(path):
                os.unlink(path)
                os.makedirs(path)


def start_session(prefix):
    if make_prefix(prefix) != 0:
        return 1
    keep_profile_in_prefix(prefix)
    stop_session(prefix)
    process, display = start_xvfb(limit=SESSION_LIMIT)
    with open(session_file(prefix), "w") as f:
        f.write(f"{display} {process.pid}\n")
    env = base_environment(prefix)
    # The server (and with it the desktop and the services) stays between runs.
    # Its streams lead nowhere: a caller waiting for the end of our output
    # must not wait for the server.
    subprocess.run([wineserver_binary(), "-p120"], env=env, timeout=30, stdin=subprocess.DEVNULL,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    code, out, err = run_wine(prefix, display, ["reg", "query", r"HKCU\Control Panel\Desktop", "/v",
                                                "FontSmoothing"], timeout=PREFIX_TIMEOUT)
    if code != 0:
        sys.stderr.write(out + err)
        print(f"wine_tests: the Wine session did not start ({code})")
        stop_session(prefix)
        return 1
    return 0


def stop_session(prefix):
    stop_wineserver(prefix)
    try:
        with open(session_file(prefix)) as f:
            _, pid = f.read().split()
        kill_group(int(pid))
    except (OSError, ValueError):
        pass
    try:
        os.remove(session_file(prefix))
    except OSError:
        pass
    return 0


def run_wine(prefix, display, arguments, extra_env=None, timeout=RUN_TIMEOUT, cwd=None):
    """Runs wine64 with the arguments; (exit code, stdout, stderr). A run that
    outlives the timeout is killed and reported with exit code 124. The
    output goes through files, not pipes: the services Wine starts inherit
    the standard streams and would hold a pipe open long after the run."""
    env = base_environment(prefix)
    env["DISPLAY"] = display
    env.update(extra_env or {})
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        process = subprocess.Popen([wine_binary()] + arguments, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                                   stdout=out, stderr=err, start_new_session=True)
        try:
            code = process.wait(timeout=timeout)
            note = ""
        except subprocess.TimeoutExpired:
            kill_group(process.pid)
            stop_wineserver(prefix, wait=False)
            process.wait()
            code, note = 124, f"\n(killed after {timeout} s)\n"
        out.seek(0)
        err.seek(0)
        return code, out.read().decode(errors="replace"), err.read().decode(errors="replace") + note


def make_prefix(prefix):
    """Makes the prefix once per build tree; later calls find it ready."""
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    stamp = os.path.join(prefix, ".pelodex-ready")
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp):
            return 0
        stop_wineserver(prefix)
        shutil.rmtree(prefix, ignore_errors=True)
        with Display(prefix=None) as display:
            code, out, err = run_wine(prefix, display.name, ["wineboot", "--init"], timeout=PREFIX_TIMEOUT)
            stop_wineserver(prefix)
        if code != 0:
            sys.stderr.write(out + err)
            print(f"wine_tests: wineboot failed with {code}")
            return 1
        with open(stamp, "w") as f:
            f.write("ready\n")
        return 0


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class ToolLauncher:
    """Starts the tests' helper tools (the Python simulator and stand-in, the
    certificate maker) on the Linux side for a program under Wine, which can
    start a Linux program but not connect its standard streams. A test
    connects to 127.0.0.1:PORT and sends one JSON line, {"mode", "program",
    "arguments"}:
      start  the tool's standard output comes back over the connection; when
             the test closes it, the tool's standard input is closed and the
             tool is ended; when the tool ends, the connection is closed;
      run    the tool runs to its end and one line {"exit": CODE} comes back.
    The tools' standard error is ours. Every tool still running is ended with
    the launcher."""

    def __init__(self):
        self.server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.server.bind(("127.0.0.1", 0))
        self.server.listen(16)
        self.address = "127.0.0.1:%d" % self.server.getsockname()[1]
        self.children = []
        self.lock = threading.Lock()
        threading.Thread(target=self.accept, daemon=True).start()

    def accept(self):
        while True:
            try:
                connection, _ = self.server.accept()
            except OSError:
                return
            threading.Thread(target=self.serve, args=(connection,), daemon=True).start()

    def spawn(self, request, **streams):
        child = subprocess.Popen([request["program"]] + [str(a) for a in request.get("arguments", [])],
                                 start_new_session=True, **streams)
        with self.lock:
            self.children.append(child)
        return child

    def serve(self, connection):
        with connection:
            line = b""
            while not line.endswith(b"\n"):
                chunk = connection.recv(4096)
                if not chunk:
                    return
                line += chunk
            request = json.loads(line)
            if request.get("mode") == "run":
                child = self.spawn(request, stdin=subprocess.DEVNULL, stdout=sys.stderr)
                try:
                    code = child.wait(timeout=RUN_TIMEOUT)
                except subprocess.TimeoutExpired:
                    kill_group(child.pid)
                    code = -1
                connection.sendall(json.dumps({"exit": code}).encode() + b"\n")
                return
            child = self.spawn(request, stdin=subprocess.PIPE, stdout=subprocess.PIPE)

            def relay():
                for chunk in iter(lambda: child.stdout.read1(65536), b""):
                    try:
                        connection.sendall(chunk)
                    except OSError:
                        break
                try:
                    connection.shutdown(socket.SHUT_WR)
                except OSError:
                    pass

            relaying = threading.Thread(target=relay, daemon=True)
            relaying.start()
            try:
                while connection.recv(4096):
                    pass
            except OSError:
                pass
            self.end(child)
            relaying.join(timeout=5)

    @staticmethod
    def end(child):
        try:
            child.stdin.close()
        except (OSError, AttributeError):
            pass
        try:
            child.wait(timeout=5)
        except subprocess.TimeoutExpired:
            kill_group(child.pid)
            child.wait()

    def close(self):
        self.server.close()
        with self.lock:
            children = list(self.children)
        for child in children:
            if child.poll() is None:
                kill_group(child.pid)
                child.wait()


def run_program(prefix, exe, arguments, timeout=RUN_TIMEOUT):
    launcher = ToolLauncher()
    try:
        with Display(prefix) as display:
            code, out, err = run_wine(prefix, display.name, [exe] + arguments, timeout=timeout,
                                      extra_env={"PELODEX_TOOL_LAUNCHER": launcher.address})
    finally:
        launcher.close()
    sys.stdout.write(out)
    sys.stderr.write(err)
    return code


# ---- The host with the test engine ----------------------------------------

def hex_of(text):
    return text.encode("utf-8").hex() or "-"


def read_report(path):
    lines = []
    if os.path.exists(path):
        with open(path, encoding="utf-8", errors="replace") as f:
            lines = [line.rstrip("\n") for line in f if line.strip()]
    return lines


def values(report, key):
    return [line[len(key) + 1:] for line in report if line == key or line.startswith(key + " ")]


def value(report, key):
    found = values(report, key)
    return found[0] if found else None


class Failures:
    def __init__(self):
        self.messages = []

    def expect(self, condition, message):
        if not condition:
            self.messages.append(message)

    def equal(self, actual, expected, what):
        self.expect(actual == expected, f"{what}: {actual!r}, expected {expected!r}")


def host_run(prefix, bindir, arguments, env, logpixels=None, launcher=None):
    """Runs the host (or the launcher that starts it); (code, stderr, report)."""
    with tempfile.TemporaryDirectory() as scratch:
        report_path = os.path.join(scratch, "report.txt")
        env = dict(env, PELODEX_TEST_REPORT=windows_path(report_path))
        host = os.path.join(bindir, "pelodex.exe")
        with Display(prefix) as display:
            try:
                if logpixels:
                    run_wine(prefix, display.name, ["reg", "add", r"HKCU\Control Panel\Desktop", "/v", "LogPixels",
                                                    "/t", "REG_DWORD", "/d", str(logpixels), "/f"], timeout=30)
                program = [launcher, windows_path(host)] if launcher else [host]
                code, out, err = run_wine(prefix, display.name, program + arguments, env, cwd=bindir)
            finally:
                if logpixels:
                    run_wine(prefix, display.name, ["reg", "delete", r"HKCU\Control Panel\Desktop", "/v",
                                                    "LogPixels", "/f"], timeout=30)
        return code, err, read_report(report_path)


CLOSE = {"PELODEX_TEST_CLOSE_AFTER_FIRST_FRAME": "1"}


def check_normal_run(f, code, report):
    """A run that showed its first frame and was closed: exit 0, shown only
    after the first frame, engine ended before the process."""
    f.equal(code, 0, "exit code")
    f.equal(value(report, "class_registered"), "1", "window class registered while the window lives")
    f.equal(value(report, "create_visible"), "0", "visible when the engine is created")
    f.equal(value(report, "first_frame_visible"), "0", "visible when the first frame is drawn")
    f.equal(value(report, "after_callback_visible"), "1", "visible after the next-frame callback")
    f.expect("view_controller_destroyed" in report, "the view controller was not destroyed")


def case_arguments(prefix, bindir):
    f = Failures()
    code, err, report = host_run(prefix, bindir, ["--a", "b c"], CLOSE)
    check_normal_run(f, code, report)
    f.equal(value(report, "argc"), "2", "argument count")
    f.equal(values(report, "arg"), [hex_of("--a"), hex_of("b c")], "arguments (UTF-8 hex)")
    f.equal(value(report, "assets"), r"data\tambrix_assets", "assets folder")
    f.equal(value(report, "icu_data"), r"data\icudtl.dat", "ICU data")
    f.equal(value(report, "app_library"), r"data\app.so", "application library")
    f.equal(value(report, "entry_point"), "-", "entry point (empty)")
    f.equal(value(report, "options"), "0 0", "engine options")
    return f, err, report


def case_surrogate(prefix, bindir):
    f = Failures()
    launcher = os.path.join(bindir, "launch_host.exe")
    code, err, report = host_run(prefix, bindir, [], CLOSE, launcher=launcher)
    check_normal_run(f, code, report)
    f.equal(values(report, "arg"), [hex_of("--a"), "-", hex_of("b c")], "arguments with an unpaired surrogate")
    return f, err, report


def case_dpi(expected_dpi, logpixels, placement):
    def run(prefix, bindir):
        f = Failures()
        code, err, report = host_run(prefix, bindir, [], CLOSE, logpixels=logpixels)
        check_normal_run(f, code, report)
        f.equal(value(report, "dpi_query"), str(expected_dpi), "DPI of the monitor at the origin")
        f.equal(value(report, "create_window"), placement, "window position and outer size")
        # The view is made with the client size of that window.
        f.equal(value(report, "view_size"), " ".join((value(report, "on_screen_client") or "").split()[2:]),
                "view size against the client area")
        return f, err, report
    return run


def case_close_after_first_frame(prefix, bindir):
    f = Failures()
    code, err, report = host_run(prefix, bindir, [], CLOSE)
    check_normal_run(f, code, report)
    # Ordered: shown by the callback, then the close, then the engine's end.
    order = [key for key in ("after_callback_visible 1", "closing", "view_controller_destroyed") if key in report]
    f.equal(order, ["after_callback_visible 1", "closing", "view_controller_destroyed"], "order of events")
    if order == ["after_callback_visible 1", "closing", "view_controller_destroyed"]:
        f.expect(report.index("after_callback_visible 1") < report.index("closing") <
                 report.index("view_controller_destroyed"), "events out of order")
    f.equal(values(report, "first_frame_window").__len__(), 1, "first frame drawn once before the close")
    return f, err, report


def case_failed_view(prefix, bindir):
    f = Failures()
    code, err, report = host_run(prefix, bindir, [], {"PELODEX_TEST_FAIL_VIEW": "1"})
    f.equal(code, 1, "exit code")
    f.expect("Failed to create view controller." in err.splitlines(), "no failure line on standard error")
    f.expect("view_failed" in report, "the view creation was not asked for")
    f.equal(value(report, "view_failed_visible"), "0", "visible at the failure")
    f.expect(not any(line.startswith(("first_frame", "after_callback", "on_screen")) for line in report),
             "a frame was drawn or the window shown")
    return f, err, report


def case_resize(prefix, bindir):
    f = Failures()
    code, err, report = host_run(prefix, bindir, [], dict(CLOSE, PELODEX_TEST_RESIZE="900,600"))
    check_normal_run(f, code, report)
    f.equal(value(report, "on_screen_view"), value(report, "on_screen_client"), "view against the client area")
    client = value(report, "resized_client")
    f.expect(client is not None and client != value(report, "on_screen_client"), "the window was not resized")
    f.equal(value(report, "resized_view"), client, "view against the client area after the resize")
    f.equal(value(report, "focus_on_view"), "1", "keyboard focus on the view")
    return f, err, report


CASES = {
    "arguments": case_arguments,
    "surrogate": case_surrogate,
    # Centred on the session's 2560 x 1600 screen (no taskbar under Wine).
    "dpi96": case_dpi(96, None, "640 440 1280 720"),
    "dpi144": case_dpi(144, 144, "320 260 1920 1080"),
    "close": case_close_after_first_frame,
    "failed_view": case_failed_view,
    "resize": case_resize,
}


def main(argv):
    if len(argv) == 2 and argv[0] == "start":
        return start_session(os.path.abspath(argv[1]))
    if len(argv) == 2 and argv[0] == "stop":
        return stop_session(os.path.abspath(argv[1]))
    if len(argv) >= 5 and argv[0] == "program" and argv[2] == "--timeout":
        return run_program(os.path.abspath(argv[1]), argv[4], argv[5:], timeout=int(argv[3]))
    if len(argv) >= 3 and argv[0] == "program":
        return run_program(os.path.abspath(argv[1]), argv[2], argv[3:])
    if len(argv) == 4 and argv[0] == "host" and argv[3] in CASES:
        f, err, report = CASES[argv[3]](os.path.abspath(argv[1]), os.path.abspath(argv[2]))
        if f.messages:
            print("FAILED:\n  " + "\n  ".join(f.messages))
            print("report:\n  " + "\n  ".join(report))
            print("stderr:\n" + err)
            return 1
        print(f"host {argv[3]}: passed")
        return 0
    sys.exit(__doc__)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
