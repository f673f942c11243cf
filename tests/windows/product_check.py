#!/usr/bin/env python3
"""Runs the Windows product under Wine as a user would, against the terminal
simulator and the server stand-in on 127.0.0.1, and checks what it did.

  product_check.py cli PREFIX WINBIN LINUXCLI CERTS
      pelodex-cli.exe (built for the stand-in on localhost) and the Linux
      demo build's pelodex-cli, each with a store of its own, sign in and
      print `device attendance` and `sync --dry-run --json` of October and
      November (the clock change of Europe/Berlin inside): standard output
      and standard error must be the same bytes.
  product_check.py gui PREFIX WINBIN CERTS SHOTS
      pelodex.exe opens on the sign-in screen, signs in, reads the terminal,
      opens the sync screen and uploads; screenshots of each step into SHOTS.
  product_check.py installer PREFIX SETUP
      the installer, run silently in a fresh prefix, installs the program and
      its Start menu entry and registers no task; the installed pelodex.exe
      shows its window; installed again with /NIGHTLY=1 it registers the
      nightly task, whose script writes the log under Local AppData; the
      silent uninstaller removes the program and the task and leaves the
      store alone.

Every Wine call and every wait has a time limit. The prefix is made once
(wine_tests.py start) and its session ended at the end.
"""
import datetime
import os
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import wine_tests  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
EMAIL = "admin@demo.pelodex.test"
PASSWORD = "demo-password"
ZONE = "Europe/Berlin"
SYNC_RANGE = ["--from", "2026-10-01", "--to", "2026-11-30"]
# The simulator's demo data are the three months before its "today": the
# command line's range lies in those of this fixed day, and the screen's
# default range, the current month, in those of the first of next month.
CLI_TODAY = "2026-12-01"


def first_of_next_month():
    today = datetime.date.today()
    return (today.replace(day=1) + datetime.timedelta(days=32)).replace(day=1).isoformat()


def fail(message):
    print(f"product_check: {message}")
    sys.exit(1)


class Peers:
    """The simulator (demo data) and the stand-in, both on 127.0.0.1 on ports
    picked free, ended on the way out. The demo builds, Linux's and Windows',
    are told the stand-in's port through PELODEX_DEMO_SERVER_PORT, which
    every program started from here inherits."""

    def __init__(self, certs, today):
        self.certs = certs
        self.today = today
        self.processes = []

    def start(self, command, what):
        process = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=sys.stderr,
                                   cwd=ROOT, start_new_session=True)
        self.processes.append(process)
        deadline = time.monotonic() + 60
        line = b""
        while time.monotonic() < deadline and not line:
            line = process.stdout.readline()
            if process.poll() is not None:
                break
        if not line:
            fail(f"{what} did not start")
        return line.decode()

    def __enter__(self):
        import json
        sim = json.loads(self.start(["python3", "tools/zk_sim.py", "--profile", "demo", "--host", "127.0.0.1",
                                     "--port", "0", "--today", self.today, "--exit-on-stdin-eof"],
                                    "the terminal simulator"))
        self.sim_port = sim["tcp"]
        standin = json.loads(self.start(["python3", "tools/zel_standin.py", "--profile", "demo", "--cert-dir",
                                         self.certs, "--port", "0", "--quiet", "--exit-with-stdin"],
                                        "the server stand-in"))
        os.environ["PELODEX_DEMO_SERVER_PORT"] = str(standin["port"])
        return self

    def __exit__(self, *exc):
        os.environ.pop("PELODEX_DEMO_SERVER_PORT", None)
        for process in self.processes:
            try:
                process.stdin.close()
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                wine_tests.kill_group(process.pid)
                process.wait()


def session(prefix):
    if wine_tests.start_session(prefix) != 0:
        fail("the Wine session did not start")
    return wine_tests.session_display(prefix)


def fresh_session(prefix):
    """A new prefix: no store, no account and no upload history from before."""
    wine_tests.stop_session(prefix)
    shutil.rmtree(prefix, ignore_errors=True)
    for leftover in (prefix + ".session", prefix + ".lock"):
        if os.path.exists(leftover):
            os.remove(leftover)
    return session(prefix)


def wine(prefix, display, arguments, cwd, stdin=None, timeout=120):
    env = wine_tests.base_environment(prefix)
    env.update({"DISPLAY": display, "TZ": ZONE})
    process = subprocess.run([wine_tests.wine_binary()] + arguments, cwd=cwd, env=env, input=stdin,
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=timeout)
    return process.returncode, process.stdout, process.stderr


def check_cli(prefix, winbin, linux_cli, certs):
    failures = []
    with Peers(certs, CLI_TODAY) as peers:
        display = fresh_session(prefix)
        home = os.path.join(os.path.dirname(prefix), "linux-home")
        shutil.rmtree(home, ignore_errors=True)
        os.makedirs(os.path.join(home, "Documents"))
        linux_env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home + "/.config",
                         XDG_DATA_HOME=home + "/.local/share", TZ=ZONE)

        def linux(arguments, stdin=None):
            p = subprocess.run([linux_cli] + arguments, env=linux_env, input=stdin, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, timeout=120)
            return p.returncode, p.stdout, p.stderr

        def windows(arguments, stdin=None):
            return wine(prefix, display, ["pelodex-cli.exe"] + arguments, winbin, stdin)

        settings = ["settings", "--ip", "127.0.0.1", "--port", str(peers.sim_port), "--tcp"]
        login = ["login", "--email", EMAIL]
        for name, run in (("Linux", linux), ("Windows", windows)):
            for arguments, stdin in ((settings, None), (login, (PASSWORD + "\n").encode())):
                code, out, err = run(arguments, stdin)
                if code != 0:
                    fail(f"{name}: pelodex-cli {' '.join(arguments)} exited with {code}: {err.decode()}")
        for command in (["device", "attendance", "--ip", "127.0.0.1", "--port", str(peers.sim_port)],
                        ["sync", "--dry-run", "--json"] + SYNC_RANGE):
            theirs, ours = linux(command), windows(command)
            what = "pelodex-cli " + " ".join(command)
            if theirs[0] != 0 or ours[0] != 0:
                failures.append(f"{what}: exit {theirs[0]} on Linux, {ours[0]} on Windows: {ours[2].decode()}")
            elif theirs[1] != ours[1]:
                failures.append(f"{what}: standard output differs ({len(theirs[1])} bytes on Linux, "
                                f"{len(ours[1])} on Windows)")
            elif theirs[2] != ours[2]:
                failures.append(f"{what}: standard error differs")
            else:
                print(f"{what}: the same {len(ours[1])} + {len(ours[2])} bytes on Linux and Windows")
    return failures


def xdotool(display, *arguments):
    subprocess.run(["xdotool"] + list(arguments), env=dict(os.environ, DISPLAY=display), timeout=30, check=True)


def window_origin(display, title, timeout=60):
    """Top-left corner of the window with this title, as X sees it."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        tree = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=display),
                              stdout=subprocess.PIPE, text=True, timeout=30).stdout
        for line in tree.splitlines():
            if f'"{title}":' in line:
                geometry = line.split(")")[-1].split()[0]  # WxH+X+Y
                size, x, y = geometry.split("+")[:3]
                width, height = size.split("x")
                return int(x), int(y), int(width), int(height), line.split()[0]
        time.sleep(0.5)
    return None


def wait_for_picture(display, path, box, patience):
    """Screenshots the window until it shows more than a blank fill or the
    patience runs out; whether it did."""
    deadline = time.monotonic() + patience
    while screenshot(display, path, box) < 16:
        if time.monotonic() > deadline:
            return False
        time.sleep(1)
    return True


def screenshot(display, path, box):
    x, y, width, height = box[:4]
    subprocess.run(["import", "-window", "root", "-crop", f"{width}x{height}+{x}+{y}", "+repage", path],
                   env=dict(os.environ, DISPLAY=display), timeout=30, check=True)
    colours = subprocess.run(["identify", "-format", "%k", path], stdout=subprocess.PIPE, text=True,
                             timeout=30).stdout.strip()
    return int(colours or 0)


def check_gui(prefix, winbin, certs, shots):
    failures = []
    os.makedirs(shots, exist_ok=True)
    with Peers(certs, first_of_next_month()) as peers:
        display = fresh_session(prefix)
        # A fresh store that points at the simulator, signed out: the home
        # screen connects to the stored terminal as soon as it opens.
        code, _, err = wine(prefix, display, ["pelodex-cli.exe", "settings", "--ip", "127.0.0.1", "--port",
                                              str(peers.sim_port), "--tcp"], winbin)
        if code != 0:
            fail(f"the terminal settings were not stored: {err.decode()}")
        env = wine_tests.base_environment(prefix)
        env.update({"DISPLAY": display, "TZ": ZONE})
        app = subprocess.Popen([wine_tests.wine_binary(), "pelodex.exe"], cwd=winbin, env=env,
                               stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
        try:
            box = window_origin(display, "pelodex")
            if not box:
                fail("pelodex.exe showed no window")
            x, y = box[0], box[1]

            def at(dx, dy):
                # No window manager gives the window the keyboard: the click
                # and the focus are both sent.
                subprocess.run(["xdotool", "windowfocus", box[4]], env=dict(os.environ, DISPLAY=display),
                               timeout=30, stderr=subprocess.DEVNULL)
                xdotool(display, "mousemove", str(x + dx), str(y + dy), "click", "1")
                time.sleep(0.8)  # Wine hands the focus over on its next turn

            def step(name, wait, patience=0):
                time.sleep(wait)
                if not wait_for_picture(display, os.path.join(shots, name + ".png"), box, patience):
                    failures.append(f"{name}: the window is blank")

            step("sign-in", 1, patience=60)
            at(946, 268)  # Email
            at(946, 268)
            xdotool(display, "type", "--delay", "40", EMAIL)
            at(946, 371)  # Password
            xdotool(display, "type", "--delay", "40", PASSWORD)
            xdotool(display, "key", "Return")
            step("users", 8)
            at(180, 85)  # the Attendances tab
            step("attendances", 4)
            at(1187, 87)  # Sync
            step("sync", 4)
            at(1201, 81)  # Sync to ZEL
            step("sync-confirm", 2)
            at(712, 388)  # Sync in the confirmation
            step("synced", 1)
            # The upload is in the store's history once the server answered.
            deadline = time.monotonic() + 60
            history = b""
            while time.monotonic() < deadline and b"accepted" not in history:
                time.sleep(1)
                _, history, _ = wine(prefix, display, ["pelodex-cli.exe", "history", "--json"], winbin)
            if b"accepted" not in history:
                failures.append("the upload from the screen was not accepted: " + history.decode())
            else:
                print("pelodex.exe: signed in, read the terminal, and the upload was accepted")
            # Closing with the confirmation open: taskkill without /F posts
            # WM_CLOSE, as the window's close button does; the dialog is
            # cancelled and the process ends.
            at(1201, 81)  # Sync to ZEL again
            step("sync-confirm-again", 2)
            wine(prefix, display, ["taskkill", "/IM", "pelodex.exe"], winbin, timeout=60)
            try:
                app.wait(timeout=10)
                print("pelodex.exe: closed with its confirmation open, the process ended")
            except subprocess.TimeoutExpired:
                failures.append("pelodex.exe: still running 10 s after its window was closed behind a dialog")
            _, after, _ = wine(prefix, display, ["pelodex-cli.exe", "history", "--json"], winbin)
            if after.count(b"accepted") != history.count(b"accepted"):
                failures.append("the upload history changed when the window closed: " + after.decode())
        finally:
            wine_tests.kill_group(app.pid)
            app.wait()
    return failures


NIGHTLY_TASK = "Pelodex nightly sync"


def nightly_task(prefix, display, cwd):
    """What the system knows of the nightly task: schtasks /Query's text when
    it answers (Windows), else the definition Wine's Task Scheduler stored
    (Wine's schtasks has no /Query); None when there is no task."""
    code, out, _ = wine(prefix, display, ["schtasks", "/Query", "/TN", NIGHTLY_TASK], cwd, timeout=60)
    if out.strip():
        return out.decode(errors="replace") if code == 0 and NIGHTLY_TASK.encode() in out else None
    stored = os.path.join(prefix, "drive_c", "windows", "system32", "tasks", NIGHTLY_TASK)
    if not os.path.exists(stored):
        return None
    with open(stored, "rb") as f:
        data = f.read()
    return data.decode("utf-16") if data[:2] == b"\xff\xfe" else data.decode("utf-8-sig")


def check_nightly_task(prefix, display, setup, installed, failures):
    """Installs again, silently with /NIGHTLY=1, and checks the task, its
    definition and the script it runs."""
    code, _, err = wine(prefix, display, [setup, "/S", "/NIGHTLY=1"], os.path.dirname(setup), timeout=300)
    if code != 0:
        failures.append(f"the installer with /NIGHTLY=1 exited with {code}: {err.decode()}")
        return
    task = nightly_task(prefix, display, installed)
    if task is None:
        failures.append("/NIGHTLY=1 registered no task")
        return
    if "uploads the punches of the days not yet synced" not in task:
        failures.append(f"the registered task is not the installer's: {task}")
    # The definition as registered: Wine keeps the name, the description and
    # the settings but drops the trigger and the action, so these are read
    # from the file the installer registered.
    with open(os.path.join(installed, "nightly-sync.xml"), "rb") as f:
        definition = f.read()
    if definition[:2] != b"\xff\xfe":
        failures.append("nightly-sync.xml is not UTF-16 with a byte order mark, as schtasks /XML reads it")
    definition = definition.decode("utf-16")
    windows_dir = "C:" + installed.split("drive_c", 1)[1].replace("/", "\\")
    for needed in ("<StartBoundary>2020-01-01T01:30:00</StartBoundary>", "<DaysInterval>1</DaysInterval>",
                   "<LogonType>InteractiveToken</LogonType>", "<StartWhenAvailable>true</StartWhenAvailable>",
                   f'<Command>"{windows_dir}\\nightly-sync.cmd"</Command>'):
        if needed.lower() not in definition.lower():
            failures.append(f"nightly-sync.xml lacks {needed}")
    with open(os.path.join(installed, "nightly-sync.cmd"), encoding="ascii") as f:
        script = f.read()
    if '"%~dp0pelodex-cli.exe" sync --catch-up >>"%LOCALAPPDATA%\\Pelodex\\pelodex-sync.log" 2>&1' not in script:
        failures.append("nightly-sync.cmd does not run pelodex-cli.exe sync --catch-up into the log")
    # The script as the task starts it: pelodex-cli.exe's exit code comes
    # through, its output lands in the log.
    direct, _, _ = wine(prefix, display, ["pelodex-cli.exe", "sync", "--catch-up"], installed)
    through, _, _ = wine(prefix, display, ["cmd", "/c", windows_dir + "\\nightly-sync.cmd"], installed)
    log = os.path.join(os.path.dirname(os.path.dirname(installed)), "Pelodex", "pelodex-sync.log")
    if through != direct:
        failures.append(f"nightly-sync.cmd exited {through}, pelodex-cli.exe {direct}")
    if not os.path.exists(log) or os.path.getsize(log) == 0:
        failures.append(f"nightly-sync.cmd wrote no log at {log}")
    else:
        with open(log, "rb") as f:
            last = f.read().decode(errors="replace").strip().splitlines()[-1]
        print(f"installer: the nightly task is registered; its script exited {through}, the log says: {last}")


def check_installer(prefix, setup):
    setup = os.path.abspath(setup)
    failures = []
    # A fresh prefix: the installed program is the release build, and with no
    # account stored it stays on the sign-in screen, which sends nothing.
    display = fresh_session(prefix)
    profile = os.path.join(prefix, "drive_c", "users", os.environ.get("USER", "root"))
    if not os.path.isdir(profile):
        profile = next(os.path.join(prefix, "drive_c", "users", u)
                       for u in os.listdir(os.path.join(prefix, "drive_c", "users")) if u != "Public")
    installed = os.path.join(profile, "AppData", "Local", "Programs", "Pelodex")
    store = os.path.join(profile, "Documents", "pelodex_store.json")
    code, out, err = wine(prefix, display, [setup, "/S"], os.path.dirname(setup), timeout=300)
    if code != 0:
        fail(f"the installer exited with {code}: {err.decode()}")
    for needed in ("pelodex.exe", "pelodex-cli.exe", "pelodex_engine.dll", "data/app.so",
                   "platforms/qwindows.dll", "Uninstall.exe"):
        if not os.path.exists(os.path.join(installed, needed)):
            failures.append(f"not installed: {needed}")
    menu = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(prefix, "drive_c")) for f in files
            if f == "Pelodex.lnk"]
    if not menu:
        failures.append("no Start menu entry")
    if nightly_task(prefix, display, installed) is not None:
        failures.append("a plain install registered the nightly task")
    env = wine_tests.base_environment(prefix)
    env["DISPLAY"] = display
    app = subprocess.Popen([wine_tests.wine_binary(), os.path.join(installed, "pelodex.exe")], cwd=installed,
                           env=env, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        box = window_origin(display, "pelodex")
        if not box:
            failures.append("the installed pelodex.exe showed no window")
        else:
            shot = os.path.join(os.path.dirname(setup), "installed-sign-in.png")
            if not wait_for_picture(display, shot, box, 60):
                failures.append("the installed pelodex.exe shows a blank window")
    finally:
        wine_tests.kill_group(app.pid)
        app.wait()
    check_nightly_task(prefix, display, setup, installed, failures)
    # The user's store, which the uninstaller must leave.
    os.makedirs(os.path.dirname(store), exist_ok=True)
    if not os.path.exists(store):
        with open(store, "w") as f:
            f.write("{}\n")
    code, _, err = wine(prefix, display, [os.path.join(installed, "Uninstall.exe"), "/S"], installed,
                        timeout=300)
    # The uninstaller runs on from a copy of itself and returns at once.
    deadline = time.monotonic() + 60
    while os.path.exists(installed) and time.monotonic() < deadline:
        time.sleep(0.5)
    if os.path.exists(os.path.join(installed, "pelodex.exe")):
        failures.append("the uninstaller left pelodex.exe")
    if os.path.exists(installed):
        failures.append(f"the uninstaller left {installed}: {os.listdir(installed)}")
    if not os.path.exists(store):
        failures.append("the uninstaller removed the store")
    if nightly_task(prefix, display, os.path.dirname(store)) is not None:
        failures.append("the uninstaller left the nightly task")
    if not failures:
        print("installer: installed, started, uninstalled with its task; the store was kept")
    return failures


def main(argv):
    checks = {"cli": (check_cli, 3), "gui": (check_gui, 3), "installer": (check_installer, 1)}
    if len(argv) < 2 or argv[0] not in checks or len(argv) != 2 + checks[argv[0]][1]:
        print(__doc__)
        return 2
    check = checks[argv[0]][0]
    prefix = os.path.abspath(argv[1])
    try:
        failures = check(prefix, *argv[2:])
    finally:
        wine_tests.stop_session(prefix)
    for failure in failures:
        print("product_check: " + failure)
    return 1 if failures else 0

if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
