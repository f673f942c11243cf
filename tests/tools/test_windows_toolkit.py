"""scripts/windows-toolkit with a ready archive: what it takes, what it refuses,
and the paths it rewrites for the prefix the archive lands in. The archives
here are small stand-ins of the real one: a top folder named like the toolkit,
its stamp, and files that name the prefix it was built for."""

import hashlib
import os
import subprocess
import tarfile
import tempfile
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
SCRIPT = os.path.join(ROOT, "scripts", "windows-toolkit")
OLD = "/root/.cache/pelodex/windows-toolkit/"


def toolkit_name():
    with open(os.path.join(ROOT, "cmake", "WindowsToolkit.txt"), encoding="utf-8") as f:
        return next(line.strip() for line in f if line.strip() and not line.startswith("#"))


NAME = toolkit_name()
BINARY = b"MZ\0\0" + (OLD + NAME).encode() + b"\0tail"


class ArchiveTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.tmp = self.dir.name
        self.old_prefix = OLD + NAME

    def tearDown(self):
        self.dir.cleanup()

    def make_archive(self, top=NAME, stamp=NAME, file_name=NAME + ".tar.xz", checksum=None):
        source = os.path.join(self.tmp, "source", top)
        files = {
            ".pelodex-toolkit-complete": stamp + "\n",
            "lib/pkgconfig/Qt6Core.pc": f"prefix={self.old_prefix}\nlibdir=${{prefix}}/lib\n",
            "lib/Qt6Core.prl": f"QMAKE_PRL_LIBS = {self.old_prefix}/lib/libQt6Core.a\n",
            "bin/target_qt.conf": "[Paths]\nPrefix=../\nHostPrefix=../../../../../../usr\n"
                                  f"HostData=../{self.old_prefix[1:]}\nTargetSpec=win32-g++\n",
        }
        for relative, text in files.items():
            path = os.path.join(source, relative)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        with open(os.path.join(source, "bin", "Qt6Core.dll"), "wb") as f:
            f.write(BINARY)
        archive = os.path.join(self.tmp, file_name)
        with tarfile.open(archive, "w:xz") as tar:
            tar.add(source, arcname=top)
        with open(archive, "rb") as f:
            digest = hashlib.sha256(f.read()).hexdigest()
        with open(archive + ".sha256", "w", encoding="utf-8") as f:
            f.write(f"{checksum or digest}  {file_name}\n")
        return archive

    def run_script(self, *arguments):
        env = dict(os.environ, XDG_CACHE_HOME=os.path.join(self.tmp, "cache"))
        return subprocess.run([SCRIPT, *arguments], env=env, stdout=subprocess.PIPE, stderr=subprocess.STDOUT,
                              text=True, timeout=120)

    def read(self, prefix, relative):
        with open(os.path.join(prefix, relative), encoding="utf-8") as f:
            return f.read()

    def test_unpacks_into_another_prefix_and_rewrites_its_paths(self):
        archive = self.make_archive()
        prefix = os.path.join(self.tmp, "elsewhere", NAME)
        run = self.run_script("--from-archive", archive, "--prefix", prefix, "--big-only")
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertEqual(self.read(prefix, ".pelodex-toolkit-complete").strip(), NAME)
        self.assertIn(f"prefix={prefix}\n", self.read(prefix, "lib/pkgconfig/Qt6Core.pc"))
        self.assertIn(f"{prefix}/lib/libQt6Core.a", self.read(prefix, "lib/Qt6Core.prl"))
        conf = self.read(prefix, "bin/target_qt.conf")
        host_prefix = next(line.split("=", 1)[1] for line in conf.splitlines() if line.startswith("HostPrefix="))
        host_data = next(line.split("=", 1)[1] for line in conf.splitlines() if line.startswith("HostData="))
        self.assertEqual(os.path.normpath(os.path.join(prefix, "bin", host_prefix)), "/usr")
        self.assertEqual(os.path.normpath(os.path.join("/usr", host_data)), prefix)
        self.assertIn("TargetSpec=win32-g++", conf)
        with open(os.path.join(prefix, "bin", "Qt6Core.dll"), "rb") as f:
            self.assertEqual(f.read(), BINARY)  # binaries are left as they are
        self.assertEqual([n for n in os.listdir(os.path.dirname(prefix)) if n.startswith(".unpacking")], [])
        # A second run finds the prefix complete and leaves it.
        again = self.run_script("--from-archive", archive, "--prefix", prefix, "--big-only")
        self.assertEqual(again.returncode, 0, again.stdout)
        self.assertIn("is complete", again.stdout)

    def test_refuses_an_archive_that_is_not_this_toolkit(self):
        cases = [
            ("checksum differs", dict(checksum="0" * 64), "does not match its checksum"),
            ("other file name", dict(file_name="qt6.4.1-older.tar.xz"), "is not " + NAME + ".tar.xz"),
            ("other top folder", dict(top="qt6.4.1-older"), "holds no complete"),
            ("no stamp of this toolkit", dict(stamp="qt6.4.1-older"), "holds no complete"),
        ]
        for what, options, said in cases:
            with self.subTest(what):
                archive = self.make_archive(**options)
                prefix = os.path.join(self.tmp, what.replace(" ", "-"), NAME)
                run = self.run_script("--from-archive", archive, "--prefix", prefix, "--big-only")
                self.assertEqual(run.returncode, 1, run.stdout)
                self.assertIn(said, run.stdout)
                self.assertFalse(os.path.exists(prefix), "a refused archive leaves no prefix")

    def test_available_says_whether_an_archive_is_at_hand(self):
        good = self.make_archive()
        prefix = os.path.join(self.tmp, "none", NAME)
        run = self.run_script("--available", "--from-archive", good, "--prefix", prefix)
        self.assertEqual(run.returncode, 0, run.stdout)
        self.assertIn("ready to unpack", run.stdout)
        missing = self.run_script("--available", "--from-archive", os.path.join(self.tmp, NAME + ".gone.tar.xz"),
                                  "--prefix", prefix)
        self.assertEqual(missing.returncode, 1, missing.stdout)
        self.assertEqual(len(missing.stdout.strip().splitlines()), 1, missing.stdout)
        self.assertFalse(os.path.exists(prefix))


if __name__ == "__main__":
    unittest.main()
