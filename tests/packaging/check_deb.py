#!/usr/bin/env python3
"""Checks the Debian package as an administrator would meet it.

  check_deb.py contents DEB
      the file name, the control fields and dependencies (each one a Debian
      package this machine has, so that apt needs nothing from the network),
      the files and links, the two systemd user units, the desktop entry and
      its icon, no maintainer scripts (the timer stays off until enabled);
      then the package unpacked into a scratch root (dpkg -x): every program
      and library there finds its libraries with LD_LIBRARY_PATH unset,
      `pelodex-cli --help` answers, and `pelodex` starts on the offscreen
      platform, loads the application from data/ and closes.
  check_deb.py install DEB
      (root only; skipped otherwise) `apt-get install` of the package into a
      copy-on-write view of this machine's root (private mount and network
      namespaces, an overlay over /, chroot) with no package sources, so
      that apt can only use what is installed: the programs are on the path
      there, systemd-analyze verify accepts the units, and the README's cron
      line, run exactly as cron runs it, starts pelodex-cli (which, signed
      out, says so in the log).
  check_deb.py build BUILD_DIR
      makes the package from a configured, built tree (cpack -G DEB into a
      temporary folder) and runs both checks on it.

Exit code 0 when every check passed, 1 otherwise, 77 when skipped.
"""
import configparser
import io
import os
import re
import shlex
import shutil
import subprocess
import sys
import tarfile
import tempfile

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
PREFIX = "/opt/pelodex"
SKIPPED = 77

# Every path the package holds but the fonts, with its kind: "x" an
# executable file, "f" a plain file, "l:<target>" a symbolic link.
EXPECTED = {
    PREFIX + "/bin/pelodex": "x",
    PREFIX + "/bin/pelodex-cli": "x",
    PREFIX + "/bin/libpelodex_engine.so": "f",
    PREFIX + "/bin/data/app.so": "f",
    "/usr/bin/pelodex": "l:" + PREFIX + "/bin/pelodex",
    "/usr/bin/pelodex-cli": "l:" + PREFIX + "/bin/pelodex-cli",
    "/usr/share/applications/pelodex.desktop": "f",
    "/usr/share/icons/hicolor/256x256/apps/pelodex.png": "f",
    "/usr/lib/systemd/user/pelodex-sync.service": "f",
    "/usr/lib/systemd/user/pelodex-sync.timer": "f",
}
FONTS = PREFIX + "/bin/data/tambrix_assets/"
# What the programs link or start by name; dpkg-shlibdeps finds the libraries.
NEEDED_PACKAGES = ["libc6", "libstdc++6", "libqt6core6", "libqt6gui6", "libqt6widgets6", "libqt6network6",
                   "libcurl4", "libsqlite3-0", "libssl3", "iputils-ping"]


def run(command, **kwargs):
    kwargs.setdefault("stdout", subprocess.PIPE)
    kwargs.setdefault("stderr", subprocess.PIPE)
    kwargs.setdefault("text", True)
    kwargs.setdefault("timeout", 120)
    return subprocess.run(command, **kwargs)


def clean_environment(home):
    env = {k: v for k, v in os.environ.items() if k != "LD_LIBRARY_PATH"}
    env.update({"HOME": home, "XDG_CONFIG_HOME": home + "/.config", "XDG_DATA_HOME": home + "/.local/share",
                "XDG_RUNTIME_DIR": home + "/run", "QT_QPA_PLATFORM": "offscreen"})
    os.makedirs(home + "/run", mode=0o700, exist_ok=True)
    os.makedirs(home + "/Documents", exist_ok=True)
    return env


def unit(text):
    parser = configparser.ConfigParser(interpolation=None, strict=False)
    parser.optionxform = str
    parser.read_string(text)
    return parser


def tar_members(deb, part):
    """The members of the package's file tree (--fsys-tarfile) or control
    archive (--ctrl-tarfile)."""
    archive = run(["dpkg-deb", part, deb], text=False)
    with tarfile.open(fileobj=io.BytesIO(archive.stdout)) as tar:
        return tar.getmembers()


def package_entries(deb):
    """{path: kind} of every file and link in the package."""
    entries = {}
    for member in tar_members(deb, "--fsys-tarfile"):
        path = "/" + member.name.lstrip("./")
        if member.issym():
            entries[path] = "l:" + member.linkname
        elif member.isfile():
            entries[path] = "x" if member.mode & 0o100 else "f"
    return entries


def readme_cron_line():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        for line in f:
            if re.match(r"^30 1 \* \* \* ", line):
                return line.rstrip("\n")
    return None


def check_contents(deb):
    failures = []
    name = os.path.basename(deb)
    fields = {}
    for field in ("Package", "Version", "Architecture", "Depends"):
        fields[field] = run(["dpkg-deb", "-f", deb, field]).stdout.strip()
    version = re.search(r"project\(pelodex VERSION ([0-9.]+)", open(os.path.join(ROOT, "CMakeLists.txt")).read())
    expected_name = f"pelodex_{version.group(1)}_amd64.deb"
    if name != expected_name or fields["Package"] != "pelodex" or fields["Architecture"] != "amd64":
        failures.append(f"package {name} ({fields['Package']} {fields['Version']} {fields['Architecture']}), "
                        f"expected {expected_name}")

    # Dependencies: the ones that must be there, and every one of them a
    # package this machine knows (apt resolves them without the network).
    depends = [d.strip() for d in fields["Depends"].split(",") if d.strip()]
    names = [re.split(r"[ (]", d, maxsplit=1)[0] for d in depends]
    for needed in NEEDED_PACKAGES:
        if needed not in names:
            failures.append(f"Depends lacks {needed}: {fields['Depends']}")
    for package in names:
        if run(["dpkg-query", "-W", "-f", "${Status}", package]).stdout != "install ok installed":
            failures.append(f"the dependency {package} is not a package installed here")

    # Nothing runs at install time: the timer is enabled by the administrator.
    members = [m.name.lstrip("./") for m in tar_members(deb, "--ctrl-tarfile")]
    scripts = sorted(m for m in members if m not in ("", "control", "md5sums"))
    if scripts:
        failures.append(f"the package has maintainer scripts: {scripts}")

    entries = package_entries(deb)
    for path, kind in EXPECTED.items():
        if entries.get(path) != kind:
            failures.append(f"{path}: {entries.get(path, 'missing')}, expected {kind}")
    extra = sorted(p for p in entries if p not in EXPECTED and not (p.startswith(FONTS) and p.endswith(".ttf")))
    if extra:
        failures.append(f"files nobody asked for: {extra}")
    if FONTS + "Lato-Regular.ttf" not in entries or FONTS + "Lato-Bold.ttf" not in entries:
        failures.append("the Lato fonts are missing")
    cron = readme_cron_line()
    program = cron.split()[5] if cron else None
    if not program or entries.get(program) != "x":
        failures.append(f"the README's cron line runs {program}, which the package does not install")

    with tempfile.TemporaryDirectory(prefix="pelodex-deb-") as scratch:
        root = os.path.join(scratch, "root")
        unpacked = run(["dpkg-deb", "-x", deb, root])
        if unpacked.returncode != 0:
            return failures + [f"dpkg -x failed: {unpacked.stderr}"]
        failures += check_units(root)
        failures += check_desktop_entry(root)
        failures += check_unpacked_programs(root, os.path.join(scratch, "home"))
    return failures


def check_units(root):
    failures = []
    units = root + "/usr/lib/systemd/user/"
    service = unit(open(units + "pelodex-sync.service").read())
    timer = unit(open(units + "pelodex-sync.timer").read())
    expected = [
        (service, "Service", "Type", "oneshot"),
        (service, "Service", "ExecStart", PREFIX + "/bin/pelodex-cli sync --catch-up"),
        (timer, "Timer", "OnCalendar", "*-*-* 01:30:00"),
        (timer, "Timer", "Persistent", "true"),
        (timer, "Timer", "Unit", "pelodex-sync.service"),
        (timer, "Install", "WantedBy", "timers.target"),
    ]
    for parsed, section, key, value in expected:
        found = parsed.get(section, key, fallback=None)
        if found != value:
            failures.append(f"[{section}] {key}={found}, expected {value}")
    if service.has_section("Install"):
        failures.append("the service has an [Install] section: only the timer is enabled")
    # systemd's own reading of the calendar, where systemd-analyze is at hand.
    if shutil.which("systemd-analyze"):
        calendar = run(["systemd-analyze", "calendar", timer.get("Timer", "OnCalendar")])
        if calendar.returncode != 0 or "Normalized form: *-*-* 01:30:00" not in calendar.stdout:
            failures.append(f"systemd reads the calendar otherwise: {calendar.stdout}{calendar.stderr}")
    return failures


def check_desktop_entry(root):
    failures = []
    path = root + "/usr/share/applications/pelodex.desktop"
    entry = unit(open(path).read())
    for key, value in (("Type", "Application"), ("Name", "Pelodex"), ("Exec", PREFIX + "/bin/pelodex"),
                       ("Icon", "pelodex"), ("Terminal", "false")):
        found = entry.get("Desktop Entry", key, fallback=None)
        if found != value:
            failures.append(f"desktop entry {key}={found}, expected {value}")
    with open(root + "/usr/share/icons/hicolor/256x256/apps/pelodex.png", "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[16:24] != (256).to_bytes(4, "big") * 2:
        failures.append("the icon is not a 256 x 256 PNG")
    if shutil.which("desktop-file-validate"):
        validated = run(["desktop-file-validate", path])
        if validated.returncode != 0 or validated.stdout.strip():
            failures.append(f"desktop-file-validate: {validated.stdout}{validated.stderr}")
    return failures


def check_unpacked_programs(root, home):
    failures = []
    env = clean_environment(home)
    bin_dir = root + PREFIX + "/bin"
    for elf in ("pelodex", "pelodex-cli", "libpelodex_engine.so", "data/app.so"):
        linked = run(["ldd", os.path.join(bin_dir, elf)], env=env)
        missing = [line.split()[0] for line in linked.stdout.splitlines() if "not found" in line]
        if linked.returncode != 0 or missing:
            failures.append(f"{elf} does not find {', '.join(missing) or 'its libraries'}: {linked.stderr.strip()}")
        elif elf == "pelodex" and bin_dir + "/libpelodex_engine.so" not in linked.stdout:
            failures.append(f"pelodex does not load the engine beside it: {linked.stdout}")
    helped = run([bin_dir + "/pelodex-cli", "--help"], env=env)
    if helped.returncode != 0 or "pelodex-cli sync" not in helped.stdout + helped.stderr:
        failures.append(f"pelodex-cli --help exited {helped.returncode}: {helped.stdout}{helped.stderr}")
    arguments = os.path.join(home, "arguments.json")
    env.update({"PELODEX_QUIT_AFTER_MS": "1500", "PELODEX_ARGS_FILE": arguments})
    started = run([bin_dir + "/pelodex", "--from-package"], env=env, cwd=home, timeout=60)
    if started.returncode != 0 or not os.path.exists(arguments):
        failures.append(f"pelodex exited {started.returncode} without starting the application: {started.stderr}")
    elif open(arguments).read().replace(" ", "") != '["--from-package"]':
        failures.append(f"pelodex handed over {open(arguments).read()}")
    return failures


def check_install(deb):
    """apt-get install into an overlay of / in a private mount namespace."""
    if os.geteuid() != 0 or not shutil.which("unshare") or not shutil.which("apt-get"):
        print("check_deb: skipped: installing needs root, unshare and apt-get")
        return None
    deb = os.path.abspath(deb)
    cron = readme_cron_line()
    if not cron:
        return ["the README has no cron line at 01:30"]
    # cron hands the command after the five time fields to /bin/sh, with
    # each unescaped % a newline and \% a %.
    command = cron.split(None, 5)[5].replace("\\%", "%")
    with tempfile.TemporaryDirectory(prefix="pelodex-install-", dir="/var/tmp") as scratch:
        for folder in ("upper", "work", "merged"):
            os.makedirs(os.path.join(scratch, folder))
        os.makedirs(os.path.join(scratch, "upper", "var", "cache", "pelodex-test"))
        shutil.copy(deb, os.path.join(scratch, "upper", "var", "cache", "pelodex-test"))
        inside = f"""
set -e
cd /
export DEBIAN_FRONTEND=noninteractive
# No sources at all: whatever apt would want from the network, it cannot get.
mkdir -p /no-sources.d
: >/no-sources.list
apt-get install -y -o Debug::NoLocking=1 -o APT::Sandbox::User=root \\
  -o Dir::Etc::sourcelist=/no-sources.list -o Dir::Etc::sourceparts=/no-sources.d \\
  /var/cache/pelodex-test/{os.path.basename(deb)} \\
  >/apt.log 2>&1 \\
  || {{ cat /apt.log; exit 10; }}
dpkg-query -W -f '${{Status}}\\n' pelodex
echo "path: $(command -v pelodex) $(command -v pelodex-cli)"
pelodex-cli --help >/dev/null && echo "help: ok"
if command -v systemd-analyze >/dev/null; then
  systemd-analyze verify /usr/lib/systemd/user/pelodex-sync.timer /usr/lib/systemd/user/pelodex-sync.service \\
    && echo "units: ok"
else
  echo "units: ok (no systemd-analyze)"
fi
export HOME=/var/tmp/pelodex-home
mkdir -p "$HOME/Documents"
set +e
/bin/sh -c {shlex.quote(command)}
echo "cron: $?"
echo "log: $(cat "$HOME/pelodex-sync.log")"
"""
        script = f"""
set -e
mount -t overlay overlay -o lowerdir=/,upperdir={scratch}/upper,workdir={scratch}/work {scratch}/merged
mount --rbind /dev {scratch}/merged/dev
mount -t proc proc {scratch}/merged/proc
mount -t tmpfs tmpfs {scratch}/merged/tmp
exec chroot {scratch}/merged /bin/sh -c "$1"
"""
        done = run(["unshare", "--net", "--mount", "--propagation", "private", "/bin/sh", "-c", script, "sh", inside],
                   timeout=300)
        print(done.stdout.strip())
    failures = []
    if done.returncode != 0:
        return [f"the install failed ({done.returncode}): {done.stdout}{done.stderr}"]
    if "install ok installed" not in done.stdout:
        failures.append("dpkg does not list pelodex as installed")
    if "path: /usr/bin/pelodex /usr/bin/pelodex-cli" not in done.stdout or "help: ok" not in done.stdout:
        failures.append("pelodex and pelodex-cli are not on the path")
    if "units: ok" not in done.stdout:
        failures.append("systemd-analyze verify finds fault with the units")
    # Signed out, the cron line's sync fails with its reason in the log: the
    # program ran (a missing one is 127).
    if "cron: 1" not in done.stdout or "not signed in" not in done.stdout:
        failures.append("the README's cron line did not run pelodex-cli")
    return failures


def build_and_check(build_dir):
    with tempfile.TemporaryDirectory(prefix="pelodex-cpack-") as out:
        made = run(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(build_dir, "CPackConfig.cmake")],
                   timeout=600)
        debs = [f for f in os.listdir(out) if f.endswith(".deb")]
        if made.returncode != 0 or len(debs) != 1:
            return [f"cpack failed: {made.stdout}{made.stderr}"]
        print(f"check_deb: built {debs[0]}")
        deb = os.path.join(out, debs[0])
        return check_contents(deb) + (check_install(deb) or [])


def main(argv):
    checks = {"contents": check_contents, "install": check_install, "build": build_and_check}
    if len(argv) != 2 or argv[0] not in checks:
        print(__doc__)
        return 2
    failures = checks[argv[0]](argv[1])
    if failures is None:
        return SKIPPED
    for failure in failures:
        print("check_deb: " + failure)
    if not failures:
        print(f"check_deb: {argv[0]}: every check passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
