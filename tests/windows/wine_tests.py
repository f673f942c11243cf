#!/usr/bin/env python3
"""Runs the Windows test programs and the host under Wine, headless.

Every Wine run gets its own Xvfb display and a hard time limit; when the limit
passes, the process group is killed and the prefix's wineserver too, so a hung
Wine never hangs the caller. After every run the wineserver is shut down, so
the next run starts clean on its own display.

  wine_tests.py prefix PREFIX            make the Wine prefix once (kept)
  wine_tests.py shutdown PREFIX          end the prefix's wineserver
  wine_tests.py program PREFIX EXE ARG…  run a test program, pass its exit code on
  wine_tests.py host PREFIX BINDIR CASE  run pelodex.exe with the test engine
                                         and check what it did (CASE below)
"""
import fcntl
import os
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import time

RUN_TIMEOUT = 60
PREFIX_TIMEOUT = 240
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
        subprocess.run([wineserver_binary(), "-k"], env=env, timeout=20,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if wait:
            subprocess.run([wineserver_binary(), "-w"], env=env, timeout=20,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    except subprocess.TimeoutExpired:
        pass


class Display:
    """An Xvfb server on a free display number, for one Wine run."""

    def __enter__(self):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", SCREEN, "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            start_new_session=True)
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
            self.__exit__(None, None, None)
            sys.exit("wine_tests: Xvfb did not start")
        self.name = ":" + number.decode().strip()
        return self

    def __exit__(self, *exc):
        try:
            os.killpg(self.process.pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()


def run_wine(prefix, display, arguments, extra_env=None, timeout=RUN_TIMEOUT, cwd=None):
    """Runs wine64 with the arguments; (exit code, stdout, stderr). A run that
    outlives the timeout is killed and reported with exit code 124."""
    env = base_environment(prefix)
    env["DISPLAY"] = display
    env.update(extra_env or {})
    process = subprocess.Popen([wine_binary()] + arguments, env=env, cwd=cwd, stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, start_new_session=True)
    try:
        out, err = process.communicate(timeout=timeout)
        return process.returncode, out.decode(errors="replace"), err.decode(errors="replace")
    except subprocess.TimeoutExpired:
        try:
            os.killpg(process.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        stop_wineserver(prefix, wait=False)
        out, err = process.communicate()
        return 124, out.decode(errors="replace"), err.decode(errors="replace") + "\n(timed out)\n"


def make_prefix(prefix):
    """Makes the prefix once per build tree; later calls find it ready."""
    os.makedirs(os.path.dirname(prefix) or ".", exist_ok=True)
    stamp = os.path.join(prefix, ".pelodex-ready")
    with open(prefix + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if os.path.exists(stamp):
            return 0
        shutil.rmtree(prefix, ignore_errors=True)
        with Display() as display:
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


def run_program(prefix, exe, arguments):
    with Display() as display:
        try:
            code, out, err = run_wine(prefix, display.name, [exe] + arguments)
        finally:
            stop_wineserver(prefix)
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
        with Display() as display:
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
                stop_wineserver(prefix)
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
    "dpi96": case_dpi(96, None, "10 10 1280 720"),
    "dpi144": case_dpi(144, 144, "15 15 1920 1080"),
    "close": case_close_after_first_frame,
    "failed_view": case_failed_view,
    "resize": case_resize,
}


def main(argv):
    if len(argv) >= 2 and argv[0] == "prefix":
        return make_prefix(os.path.abspath(argv[1]))
    if len(argv) >= 2 and argv[0] == "shutdown":
        stop_wineserver(os.path.abspath(argv[1]))
        return 0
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
