#!/usr/bin/env python3
"""The window comes up natively on Wayland: the program, started with only a Wayland display, shows
its window on Weston's headless backend, and the compositor's own screenshot holds it.

wayland_window_test.py --program VELBROOK --weston WESTON --screenshooter WESTON_SCREENSHOOTER
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile
import time
import unittest
import zlib

OUTPUT_WIDTH = 800
OUTPUT_HEIGHT = 600
BACKGROUND = (0x20, 0x40, 0x60)
# The main window is 330 x 390 pixels before the client-side title bar and frame.
WINDOW_MIN_SIZE = (330, 390)
WINDOW_MAX_SIZE = (400, 480)
START_SECONDS = 20
WINDOW_SECONDS = 30
POLL_SECONDS = 0.25

WESTON_CONFIG = """[core]
idle-time=0

[shell]
background-color=0xff%02x%02x%02x
background-image=none
panel-position=none
""" % BACKGROUND


def read_png(path):
    """Decodes an 8-bit, non-interlaced RGB or RGBA PNG into (width, height, rows of RGB tuples)."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG file: %s" % path)
    position = 8
    header = None
    compressed = b""
    while position < len(data):
        (length,) = struct.unpack(">I", data[position:position + 4])
        kind = data[position + 4:position + 8]
        body = data[position + 8:position + 8 + length]
        position += 12 + length
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            compressed += body
        elif kind == b"IEND":
            break
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace != 0:
        raise ValueError("unsupported PNG layout: depth %d, colour type %d" % (depth, colour))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(compressed)
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    offset = 0
    for _ in range(height):
        kind = raw[offset]
        line = bytearray(raw[offset + 1:offset + 1 + stride])
        offset += 1 + stride
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - upper_left))
                nearest = (left, up, upper_left)[distances.index(min(distances))]
                line[i] = (line[i] + nearest) & 0xFF
        rows.append([tuple(line[x * channels:x * channels + 3]) for x in range(width)])
        previous = line
    return width, height, rows


def foreground_box(rows, background):
    """The smallest box (left, top, right, bottom) around every pixel that is not the background."""
    left = top = None
    right = bottom = -1
    for y, row in enumerate(rows):
        xs = [x for x, pixel in enumerate(row) if pixel != background]
        if not xs:
            continue
        top = y if top is None else top
        bottom = y
        left = xs[0] if left is None else min(left, xs[0])
        right = max(right, xs[-1])
    return None if top is None else (left, top, right + 1, bottom + 1)


class WaylandWindowTest(unittest.TestCase):
    def setUp(self):
        folder = tempfile.TemporaryDirectory(prefix="velbrook-wayland-")
        self.addCleanup(folder.cleanup)
        self.folder = folder.name
        os.chmod(self.folder, 0o700)  # the runtime folder must be private, or Wayland refuses it
        config = os.path.join(self.folder, "weston.ini")
        with open(config, "w") as f:
            f.write(WESTON_CONFIG)
        self.socket = "velbrook-test-%d" % os.getpid()
        self.environment = {k: v for k, v in os.environ.items()
                            if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM",
                                         "WAYLAND_SOCKET", "XDG_SESSION_TYPE")}
        self.environment.update({"XDG_RUNTIME_DIR": self.folder, "HOME": self.folder,
                                 "XDG_CONFIG_HOME": os.path.join(self.folder, "config")})
        self.weston_log = open(os.path.join(self.folder, "weston.log"), "w+")
        self.addCleanup(self.weston_log.close)
        # --debug opens the screenshooter to every client, which the test needs.
        self.weston = subprocess.Popen(
            [ARGS.weston, "--backend=headless-backend.so", "--use-pixman", "--shell=desktop-shell.so",
             "--socket=" + self.socket, "--width=%d" % OUTPUT_WIDTH, "--height=%d" % OUTPUT_HEIGHT,
             "--config=" + config, "--debug"],
            env=self.environment, stdout=self.weston_log, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop, self.weston)
        self.environment["WAYLAND_DISPLAY"] = self.socket
        deadline = time.monotonic() + START_SECONDS
        while not os.path.exists(os.path.join(self.folder, self.socket)):
            if self.weston.poll() is not None or time.monotonic() > deadline:
                self.fail("weston did not start:\n" + self.log(self.weston_log))
            time.sleep(POLL_SECONDS)

    @staticmethod
    def stop(process):
        if process.poll() is None:
            process.terminate()
            try:
                process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()

    @staticmethod
    def log(stream):
        stream.flush()
        stream.seek(0)
        return stream.read()[-4000:]

    def screenshot(self):
        """The compositor's picture of its output, or None while it has not drawn one."""
        shots = os.path.join(self.folder, "shots")
        os.makedirs(shots, exist_ok=True)
        for name in os.listdir(shots):
            os.remove(os.path.join(shots, name))
        result = subprocess.run([ARGS.screenshooter], cwd=shots, env=self.environment,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        pictures = [name for name in os.listdir(shots) if name.endswith(".png")]
        if result.returncode != 0 or len(pictures) != 1:
            return None
        return read_png(os.path.join(shots, pictures[0]))

    def test_the_window_shows_on_a_wayland_display(self):
        # The shell draws its background a moment after the socket opens.
        empty = None
        deadline = time.monotonic() + START_SECONDS
        while time.monotonic() < deadline:
            empty = self.screenshot()
            if empty is not None and foreground_box(empty[2], BACKGROUND) is None:
                break
            time.sleep(POLL_SECONDS)
        self.assertIsNotNone(empty, "weston gave no screenshot:\n" + self.log(self.weston_log))
        self.assertEqual(empty[:2], (OUTPUT_WIDTH, OUTPUT_HEIGHT))
        self.assertIsNone(foreground_box(empty[2], BACKGROUND), "the desktop is not empty before the window")

        # A Wayland session names itself; nothing of X11 is there to fall back on.
        program_environment = dict(self.environment, XDG_SESSION_TYPE="wayland")
        program_log = open(os.path.join(self.folder, "velbrook.log"), "w+")
        self.addCleanup(program_log.close)
        program = subprocess.Popen([ARGS.program], env=program_environment, stdout=program_log,
                                   stderr=subprocess.STDOUT)
        self.addCleanup(self.stop, program)

        box = None
        deadline = time.monotonic() + WINDOW_SECONDS
        while time.monotonic() < deadline:
            self.assertIsNone(program.poll(), "the program ended:\n" + self.log(program_log))
            picture = self.screenshot()
            if picture is not None:
                box = foreground_box(picture[2], BACKGROUND)
                if box is not None and box[2] - box[0] >= WINDOW_MIN_SIZE[0] and \
                        box[3] - box[1] >= WINDOW_MIN_SIZE[1]:
                    break
            time.sleep(POLL_SECONDS)
        self.assertIsNotNone(box, "no window appeared:\n" + self.log(program_log))
        left, top, right, bottom = box
        size = (right - left, bottom - top)
        self.assertGreaterEqual(size, WINDOW_MIN_SIZE, "the window is too small: %s" % (size,))
        self.assertLessEqual(size[0], WINDOW_MAX_SIZE[0], "something else is on the desktop: %s" % (box,))
        self.assertLessEqual(size[1], WINDOW_MAX_SIZE[1], "something else is on the desktop: %s" % (box,))

        # What is drawn is the window's content: its light face covers most of it and its texts are
        # dark on it, not a blank or black surface.
        rows = picture[2]
        pixels = [rows[y][x] for y in range(top, bottom) for x in range(left, right)]
        light = sum(1 for p in pixels if min(p) >= 0xD0)
        dark = sum(1 for p in pixels if max(p) <= 0x60)
        self.assertGreater(light, len(pixels) // 2, "the window's face is missing")
        self.assertGreater(dark, 200, "the window shows no text")
        self.assertIsNone(program.poll(), "the program ended:\n" + self.log(program_log))


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--weston", required=True)
    parser.add_argument("--screenshooter", required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
