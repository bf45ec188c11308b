#!/usr/bin/env python3
"""The window stays alive on Wayland during a run of the fetch snapshot program, which saves a paced
playlist through the real window. On Weston's headless backend, the compositor's own screenshots
show the labels at the window's foot changing from picture to picture while the rest of the window
stays drawn. On Weston's X11 backend, whose pointer the test moves in and out of the window, each
ping that the compositor sends on the pointer's entry is answered within a second. The program
clicks as soon as it has shown the window, before the compositor's first configure has been
handled, so the window only comes up at all if the run handles Wayland's events.

wayland_busy_window_test.py --snapshot VELBROOK_FETCH_SNAPSHOT --weston WESTON
                            --screenshooter WESTON_SCREENSHOOTER --xvfb XVFB --xdotool XDOTOOL
                            [--keep FOLDER]
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import time
import unittest

from weston_session import (BACKGROUND, OUTPUT_HEIGHT, OUTPUT_WIDTH, WestonSession, foreground_box,
                            read_png)

# Three songs of 20000 bytes, each sent in pieces of 1000 bytes 50 ms apart: a run of about 3 s.
SONGS = 3
PIECE_DELAY_MS = 50
RUN_SECONDS = 20
SHOT_SECONDS = 0.15
# A run repaints its progress many times; a window that handles no Wayland events during it shows
# at most its first and last picture.
MIN_RUN_PICTURES = 3
# The status and progress labels are 216 x 48 pixels together at the window's foot.
LABELS_MAX_SIZE = (240, 60)
WINDOW_MIN_SIZE = (330, 390)
# Six songs give a run of about 6 s, for a probe every few tenths of a second.
PING_SONGS = 6
PING_LIMIT_SECONDS = 1.0
PING_PAUSE_SECONDS = 0.2
MIN_PINGS = 4
CURSOR_SIZE = 32
# The client's protocol log: a ping the window has read, and the answer it sent.
PING = re.compile(r"xdg_wm_base@\d+\.ping\(")
PONG = re.compile(r"-> xdg_wm_base@\d+\.pong\(")


def changed_box(picture, reference, box):
    """The smallest box inside `box` around every pixel where the two pictures differ, or None."""
    left, top, right, bottom = box
    changed_left = changed_top = None
    changed_right = changed_bottom = -1
    for y in range(top, bottom):
        row, other = picture[y][left:right], reference[y][left:right]
        if row == other:
            continue
        xs = [left + x for x in range(right - left) if row[x] != other[x]]
        changed_top = y if changed_top is None else changed_top
        changed_bottom = y
        changed_left = xs[0] if changed_left is None else min(changed_left, xs[0])
        changed_right = max(changed_right, xs[-1])
    if changed_top is None:
        return None
    return (changed_left, changed_top, changed_right + 1, changed_bottom + 1)


class PacedRun:
    """Starts the snapshot program's paced run on the compositor, and checks how it ended."""

    def start_run(self, songs, protocol_log=None):
        """The program, with its output in self.output; `protocol_log` receives its Wayland
        protocol messages, when given."""
        environment = dict(self.environment, XDG_SESSION_TYPE="wayland", QT_QPA_PLATFORM="wayland")
        if protocol_log is not None:
            environment["WAYLAND_DEBUG"] = "client"
        self.output = open(os.path.join(self.folder, "snapshot.log"), "w+b")
        self.addCleanup(self.output.close)
        program = subprocess.Popen(
            [ARGS.snapshot, "--songs", str(songs), "--download", "--piece-delay", str(PIECE_DELAY_MS)],
            env=environment, stdout=self.output,
            stderr=subprocess.STDOUT if protocol_log is None else protocol_log)
        self.addCleanup(self.stop, program)
        return program

    def check_run_ended(self, program):
        finished = program.poll() is not None
        if not finished:
            self.stop(program)
        self.output.seek(0)
        text = self.output.read().decode("utf-8", "replace")
        self.assertTrue(finished, "the run did not end within %d s:\n%s" % (RUN_SECONDS, text[-4000:]))
        self.assertEqual(program.returncode, 0, text[-4000:])
        self.assertIn("下载完成", text, "the run did not come to its closing message")

    def window_box(self, picture):
        """Where the main window is in a screenshot, or None where it is not there whole."""
        box = foreground_box(picture, BACKGROUND)
        if box is not None and box[2] - box[0] >= WINDOW_MIN_SIZE[0] and \
                box[3] - box[1] >= WINDOW_MIN_SIZE[1]:
            return box
        return None


class WaylandBusyWindowTest(PacedRun, WestonSession, unittest.TestCase):
    def test_the_window_repaints_its_progress_during_a_run(self):
        self.wait_for_empty_desktop()
        program = self.start_run(SONGS)

        shots = []
        deadline = time.monotonic() + RUN_SECONDS
        while program.poll() is None and time.monotonic() < deadline:
            path = os.path.join(self.folder, "run-%03d.png" % len(shots))
            if self.screenshot_file(path):
                shots.append(path)
            time.sleep(SHOT_SECONDS)
        if ARGS.keep:
            for path in shots:
                shutil.copy(path, ARGS.keep)
        self.check_run_ended(program)

        # Equal screens give equal files, so only distinct ones are decoded, from the last back,
        # until enough pictures of the run are found. The last picture that shows the window is the
        # one the others are compared with: each picture of the run differs from it only in the
        # labels at the window's foot.
        distinct = {}
        for path in shots:
            with open(path, "rb") as f:
                distinct.setdefault(f.read(), path)
        reference = box = None
        run_pictures = 0
        for path in reversed(list(distinct.values())):
            rows = read_png(path)[2]
            shown = self.window_box(rows)
            if reference is None:
                if shown is not None:
                    reference, box = rows, shown
                    run_pictures = 1
                continue
            if shown != box:
                continue
            changed = changed_box(rows, reference, box)
            width, height = changed[2] - changed[0], changed[3] - changed[1]
            if width <= LABELS_MAX_SIZE[0] and height <= LABELS_MAX_SIZE[1] and \
                    changed[1] >= box[1] + (box[3] - box[1]) * 3 // 4:
                run_pictures += 1
                if run_pictures == MIN_RUN_PICTURES:
                    break
        self.assertIsNotNone(reference, "no screenshot showed the window during the run")
        self.assertGreaterEqual(
            run_pictures, MIN_RUN_PICTURES,
            "the window showed %d different progress pictures in %d screenshots (%d distinct)"
            % (run_pictures, len(shots), len(distinct)))



class WaylandPingTest(PacedRun, WestonSession, unittest.TestCase):
    """Weston pings a client when the pointer enters one of its windows. Its headless backend has no
    pointer, so this test runs Weston's X11 backend on an X server of its own and moves the X pointer
    in and out of the window during the run."""

    def pointer_to(self, x, y):
        subprocess.run([ARGS.xdotool, "mousemove", str(x), str(y)],
                       env=dict(self.environment, DISPLAY=self.x_display), stdout=subprocess.DEVNULL,
                       stderr=subprocess.STDOUT, timeout=10, check=True)

    def desktop(self):
        """A screenshot with the pointer's cursor in the top left corner, where Weston draws it
        until the pointer moves, painted over; None while the shell has not drawn its background."""
        picture = self.screenshot()
        if picture is None:
            return None
        rows = picture[2]
        for y in range(CURSOR_SIZE):
            rows[y][:CURSOR_SIZE] = [BACKGROUND] * CURSOR_SIZE
        return rows

    def test_the_window_answers_pings_during_a_run(self):
        deadline = time.monotonic() + RUN_SECONDS
        empty = None
        while time.monotonic() < deadline:
            empty = self.desktop()
            if empty is not None and foreground_box(empty, BACKGROUND) is None:
                break
            time.sleep(0.25)
        self.assertIsNotNone(empty, "weston gave no screenshot:\n" + self.log(self.weston_log))
        self.assertIsNone(foreground_box(empty, BACKGROUND), "the desktop is not empty before the window")
        protocol_path = os.path.join(self.folder, "protocol.log")
        protocol_log = open(protocol_path, "w+b")
        self.addCleanup(protocol_log.close)
        program = self.start_run(PING_SONGS, protocol_log)

        box = None
        deadline = time.monotonic() + RUN_SECONDS
        while box is None and program.poll() is None and time.monotonic() < deadline:
            picture = self.desktop()
            box = self.window_box(picture) if picture is not None else None
        self.assertIsNotNone(box, "the window did not show during the run")
        inside = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        # A point of the desktop beside the window, level with its top.
        outside = (box[0] // 2 if box[0] >= 10 else (box[2] + OUTPUT_WIDTH) // 2, box[1] + 10)

        def exchanges():
            with open(protocol_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            return len(PING.findall(text)), len(PONG.findall(text))

        answers = []  # seconds from the pointer's entry to the answer, None where none came in time
        while program.poll() is None and time.monotonic() < deadline:
            self.pointer_to(*outside)
            _, answered_before = exchanges()
            self.pointer_to(inside[0] + len(answers) % 8, inside[1])
            entered = time.monotonic()
            answer = None
            while time.monotonic() - entered < PING_LIMIT_SECONDS:
                if exchanges()[1] > answered_before:
                    answer = time.monotonic() - entered
                    break
                time.sleep(0.01)
            if program.poll() is not None:
                break  # the run ended during the probe, which then tells nothing about the run
            answers.append(answer)
            time.sleep(PING_PAUSE_SECONDS)
        self.check_run_ended(program)

        pings, pongs = exchanges()
        self.assertGreaterEqual(len(answers), MIN_PINGS, "the run was too short to probe: %s" % answers)
        self.assertNotIn(None, answers, "pings went unanswered for a second: %s" % answers)
        self.assertEqual(pings, pongs, "the window did not answer every ping")


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--weston", required=True)
    parser.add_argument("--screenshooter", required=True)
    parser.add_argument("--xvfb", required=True)
    parser.add_argument("--xdotool", required=True)
    parser.add_argument("--keep", help="a folder that receives a copy of every screenshot of the run")
    ARGS, rest = parser.parse_known_args()
    WestonSession.weston = ARGS.weston
    WestonSession.screenshooter = ARGS.screenshooter
    WaylandPingTest.xvfb = ARGS.xvfb
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
