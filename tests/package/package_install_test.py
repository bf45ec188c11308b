#!/usr/bin/env python3
"""The Debian package, unpacked into a temporary root, holds a program that runs from there, and the
desktop files that name each other.

package_install_test.py --package-dir DIR --dpkg-deb DPKG_DEB --version VERSION --services SERVICES
"""
import argparse
import configparser
import os
import re
import subprocess
import sys
import tempfile
import threading
import unittest
import xml.etree.ElementTree as ElementTree

DESKTOP_ID = "app.velbrook.Velbrook"
RUN_SECONDS = 60
# The first song of the sample playlist that the demo services serve.
SAMPLE_FIRST_LINE = "186016\t周杰伦 - 晴天"


class InstalledPackageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        packages = [name for name in os.listdir(ARGS.package_dir) if name.endswith(".deb")]
        if len(packages) != 1:
            raise AssertionError("expected one package in %s, found %s" % (ARGS.package_dir, packages))
        cls.package = os.path.join(ARGS.package_dir, packages[0])
        cls.folder = tempfile.TemporaryDirectory(prefix="velbrook-package-")
        cls.root = os.path.join(cls.folder.name, "root")
        subprocess.run([ARGS.dpkg_deb, "-x", cls.package, cls.root], check=True, timeout=RUN_SECONDS)
        cls.program = os.path.join(cls.root, "usr", "bin", "velbrook")

    @classmethod
    def tearDownClass(cls):
        cls.folder.cleanup()

    def field(self, name):
        return subprocess.run([ARGS.dpkg_deb, "-f", self.package, name], check=True, text=True,
                              stdout=subprocess.PIPE, timeout=RUN_SECONDS).stdout.strip()

    def run_program(self, arguments):
        """Runs the unpacked program as a headless session would: no display, an empty home."""
        home = os.path.join(self.folder.name, "home")
        os.makedirs(home, exist_ok=True)
        environment = {k: v for k, v in os.environ.items()
                       if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_CONFIG_HOME")}
        environment["HOME"] = home
        return subprocess.run([self.program] + arguments, env=environment, cwd=home, text=True,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=RUN_SECONDS)

    def test_control_fields(self):
        self.assertEqual(self.field("Package"), "velbrook")
        self.assertTrue(self.field("Version").startswith(ARGS.version + "-"), self.field("Version"))
        depends = [entry.strip().split(" ")[0] for entry in self.field("Depends").split(",")]
        # Found by dpkg-shlibdeps in the program, and the plugins that it cannot see.
        for package in ("libqt6widgets6", "libcurl4", "libmozjs-102-0", "libpcre2-8-0", "libqt6svg6",
                        "qt6-wayland"):
            self.assertIn(package, depends)

    def test_desktop_files_name_each_other(self):
        share = os.path.join(self.root, "usr", "share")
        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(os.path.join(share, "applications", DESKTOP_ID + ".desktop"), encoding="utf-8")
        self.assertEqual(entry["Desktop Entry"]["Exec"], "velbrook")
        icon = entry["Desktop Entry"]["Icon"]
        self.assertTrue(os.path.isfile(os.path.join(share, "icons", "hicolor", "scalable", "apps",
                                                    icon + ".svg")), icon)

        metainfo = ElementTree.parse(os.path.join(share, "metainfo", DESKTOP_ID + ".metainfo.xml"))
        self.assertEqual(metainfo.findtext("id"), DESKTOP_ID)
        self.assertEqual(metainfo.findtext("launchable"), DESKTOP_ID + ".desktop")
        self.assertEqual(metainfo.findtext("icon"), icon)
        self.assertEqual(metainfo.find("releases/release").get("version"), ARGS.version,
                         "the newest release in the metainfo is not this version")
        self.assertTrue(os.path.isfile(os.path.join(share, "man", "man1", "velbrook.1.gz")))
        for document in ("copyright", "changelog.Debian.gz", "README.md"):
            self.assertTrue(os.path.isfile(os.path.join(share, "doc", "velbrook", document)), document)

    def test_version(self):
        run = self.run_program(["--version"])
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertEqual(run.stdout, "velbrook %s\n" % ARGS.version)

    def test_list_against_a_test_server(self):
        services = subprocess.Popen([ARGS.services], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    text=True)
        watchdog = threading.Timer(RUN_SECONDS, services.kill)  # in case they never announce
        watchdog.start()
        try:
            announced = {}
            for line in services.stdout:  # ends when the services exit; they print "ready" first
                if line.strip() == "ready":
                    break
                key, _, value = line.strip().partition(" ")
                announced[key] = value
            self.assertIn("playlist", announced, "the test services did not start")
            run = self.run_program(["list", announced["playlist-id"], "--playlist-host",
                                    announced["playlist"]])
        finally:
            watchdog.cancel()
            services.stdin.close()  # the services end when their input closes
            services.wait(timeout=RUN_SECONDS)
            services.stdout.close()
        self.assertEqual(run.returncode, 0, run.stderr)
        lines = run.stdout.splitlines()
        self.assertGreater(len(lines), 1)
        self.assertEqual(lines[0], SAMPLE_FIRST_LINE)
        for line in lines:
            self.assertRegex(line, re.compile(r"^\d+\t[^\t]+ - [^\t]+$"))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--package-dir", required=True)
    parser.add_argument("--dpkg-deb", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--services", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
