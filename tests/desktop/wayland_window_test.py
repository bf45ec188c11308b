#!/usr/bin/env python3
"""The window comes up natively on Wayland: the program, started with only a Wayland display, shows
its window on Weston's headless backend, and the compositor's own screenshot holds it.

wayland_window_test.py --program VELBROOK --weston WESTON --screenshooter WESTON_SCREENSHOOTER
"""
import argparse
import os
import subprocess
import sys
import time
import unittest

from weston_session import BACKGROUND, POLL_SECONDS, WestonSession, foreground_box, read_png

# The main window is 330 x 390 pixels before the client-side title bar and frame.
WINDOW_MIN_SIZE = (330, 390)
WINDOW_MAX_SIZE = (400, 480)
WINDOW_SECONDS = 30


class WaylandWindowTest(WestonSession, unittest.TestCase):
    def test_the_window_shows_on_a_wayland_display(self):
        self.wait_for_empty_desktop()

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
    WestonSession.weston = ARGS.weston
    WestonSession.screenshooter = ARGS.screenshooter
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
