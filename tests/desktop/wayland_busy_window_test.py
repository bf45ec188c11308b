#!/usr/bin/env python3
"""The window stays alive on Wayland during a run of the fetch snapshot program, which saves a
playlist through the real window. Its songs trickle in until the test has seen what it waits for
(the program's --hold file), so the run lasts as long as the test needs, however busy the machine.
On Weston's headless backend, the compositor's own screenshots show the labels at the window's foot
changing from picture to picture while the rest of the window stays drawn. On Weston's X11 backend,
whose pointer the test moves in and out of the window, each ping that the compositor sends on the
pointer's entry is answered. The program clicks as soon as it has shown the window, before the
compositor's first configure has been handled, so the window only comes up at all if the run
handles Wayland's events.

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

from weston_session import BACKGROUND, OUTPUT_WIDTH, WestonSession, foreground_box, read_png

# Three songs, each sent in pieces of 1000 bytes 50 ms apart for as long as the run is held.
SONGS = 3
PIECE_DELAY_MS = 50
# How long the test may watch the held run, and how long the run may take once let go.
WATCH_SECONDS = 60
END_SECONDS = 60
SHOT_SECONDS = 0.15
# A run repaints its progress many times; a window that handles no Wayland events during it shows
# at most its first and last picture.
MIN_RUN_PICTURES = 3
# The status and progress labels are 216 x 48 pixels together at the window's foot.
LABELS_MAX_SIZE = (240, 60)
WINDOW_MIN_SIZE = (330, 390)
PINGS = 5
# A desktop calls a window that leaves a ping unanswered this long "not responding"; the run is
# held until every probe has ended, so a window that handles no events during it answers none.
PING_LIMIT_SECONDS = 5.0
PING_PAUSE_SECONDS = 0.2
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


class HeldRun:
    """Starts the snapshot program's held run on the compositor, lets its songs go, and checks how
    it ended."""

    def start_run(self, protocol_log=None):
        """The program, with its output in self.output; `protocol_log` receives its Wayland
        protocol messages, when given."""
        environment = dict(self.environment, XDG_SESSION_TYPE="wayland", QT_QPA_PLATFORM="wayland")
        if protocol_log is not None:
            environment["WAYLAND_DEBUG"] = "client"
        self.output = open(os.path.join(self.folder, "snapshot.log"), "w+b")
        self.addCleanup(self.output.close)
        self.hold = os.path.join(self.folder, "let-the-songs-go")
        program = subprocess.Popen(
            [ARGS.snapshot, "--songs", str(SONGS), "--download", "--piece-delay", str(PIECE_DELAY_MS),
             "--hold", self.hold],
            env=environment, stdout=self.output,
            stderr=subprocess.STDOUT if protocol_log is None else protocol_log)
        self.addCleanup(self.stop, program)
        return program

    def end_run(self, program):
        """Lets the songs go and checks that the run comes to its closing message; whether the run
        was still held until then."""
        held = program.poll() is None
        with open(self.hold, "w"):
            pass
        try:
            program.wait(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            self.stop(program)
        self.output.seek(0)
        text = self.output.read().decode("utf-8", "replace")
        self.assertEqual(program.returncode, 0, text[-4000:])
        self.assertIn("下载完成", text, "the run did not come to its closing message")
        return held

    def window_box(self, picture):
        """Where the main window is in a screenshot, or None where it is not there whole."""
        box = foreground_box(picture, BACKGROUND)
        if box is not None and box[2] - box[0] >= WINDOW_MIN_SIZE[0] and \
                box[3] - box[1] >= WINDOW_MIN_SIZE[1]:
            return box
        return None


def only_labels_changed(changed, box):
    """Whether the box of changed pixels fits the labels at the foot of the window's box."""
    width, height = changed[2] - changed[0], changed[3] - changed[1]
    return width <= LABELS_MAX_SIZE[0] and height <= LABELS_MAX_SIZE[1] and \
        changed[1] >= box[1] + (box[3] - box[1]) * 3 // 4


class WaylandBusyWindowTest(HeldRun, WestonSession, unittest.TestCase):
    def test_the_window_repaints_its_progress_during_a_run(self):
        self.wait_for_empty_desktop()
        program = self.start_run()

        # Pictures of the window during the run, each differing from the one before only in the
        # labels. Equal screens give equal files, so only a new file is decoded.
        run = []  # (rows, box)
        shots = distinct = 0
        last = None
        deadline = time.monotonic() + WATCH_SECONDS
        while len(run) < MIN_RUN_PICTURES and program.poll() is None and time.monotonic() < deadline:
            path = os.path.join(self.folder, "run-%03d.png" % shots)
            if not self.screenshot_file(path):
                time.sleep(SHOT_SECONDS)
                continue
            shots += 1
            with open(path, "rb") as f:
                data = f.read()
            if data == last:
                time.sleep(SHOT_SECONDS)
                continue
            last = data
            distinct += 1
            if ARGS.keep:
                shutil.copy(path, ARGS.keep)
            rows = read_png(path)[2]
            box = self.window_box(rows)
            if box is None:
                continue
            if run and run[-1][1] == box:
                changed = changed_box(rows, run[-1][0], box)
                if changed is None:
                    continue  # the same picture of the window, the rest of the screen aside
                if only_labels_changed(changed, box):
                    run.append((rows, box))
                    continue
            run = [(rows, box)]
        held = self.end_run(program)
        self.assertTrue(held, "the run ended before the test let its songs go")
        self.assertGreaterEqual(
            len(run), MIN_RUN_PICTURES,
            "the window showed %d different progress pictures in a row in %d screenshots (%d distinct)"
            % (len(run), shots, distinct))


class WaylandPingTest(HeldRun, WestonSession, unittest.TestCase):
    """Weston pings a client when the pointer enters one of its windows. Its headless backend has no
    pointer, so this test runs Weston's X11 backend on an X server of its own and moves the X pointer
    in and out of the window during the run."""

    def pointer_to(self, x, y):
        subprocess.run([ARGS.xdotool, "mousemove", str(x), str(y)],
                       env=dict(self.environment, DISPLAY=self.x_display), stdout=subprocess.DEVNULL,
                       stderr=subprocess.STDOUT, timeout=10, check=True)

    def test_the_window_answers_pings_during_a_run(self):
        self.wait_for_empty_desktop()
        protocol_path = os.path.join(self.folder, "protocol.log")
        protocol_log = open(protocol_path, "w+b")
        self.addCleanup(protocol_log.close)
        program = self.start_run(protocol_log)

        box = None
        deadline = time.monotonic() + WATCH_SECONDS
        while box is None and program.poll() is None and time.monotonic() < deadline:
            picture = self.screenshot()
            box = self.window_box(picture[2]) if picture is not None else None
        self.assertIsNotNone(box, "the window did not show during the run")
        inside = ((box[0] + box[2]) // 2, (box[1] + box[3]) // 2)
        # A point of the desktop beside the window, level with its top.
        outside = (box[0] // 2 if box[0] >= 10 else (box[2] + OUTPUT_WIDTH) // 2, box[1] + 10)

        def exchanges():
            with open(protocol_path, "rb") as f:
                text = f.read().decode("utf-8", "replace")
            return len(PING.findall(text)), len(PONG.findall(text))

        answers = []  # seconds from the pointer's entry to the answer, None where none came in time
        while len(answers) < PINGS and program.poll() is None:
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
            answers.append(answer)
            time.sleep(PING_PAUSE_SECONDS)
        held = self.end_run(program)

        pings, pongs = exchanges()
        self.assertTrue(held, "the run ended before the test let its songs go: %s" % answers)
        self.assertEqual(len(answers), PINGS)
        self.assertNotIn(None, answers, "pings went unanswered for %d s: %s" % (PING_LIMIT_SECONDS, answers))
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
