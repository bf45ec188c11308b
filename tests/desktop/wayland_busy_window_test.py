#!/usr/bin/env python3
"""The window stays alive on Wayland during a run: while the fetch snapshot program saves a paced
playlist through the real window, Weston's own screenshots show the labels at the window's foot
changing from picture to picture while the rest of the window stays drawn. The program clicks as
soon as it has shown the window, before the compositor's first configure has been handled, so the
window only comes up at all if the run handles Wayland's events.

wayland_busy_window_test.py --snapshot VELBROOK_FETCH_SNAPSHOT --weston WESTON
                            --screenshooter WESTON_SCREENSHOOTER [--keep FOLDER]
"""
import argparse
import os
import shutil
import subprocess
import sys
import time
import unittest

from weston_session import BACKGROUND, WestonSession, foreground_box, read_png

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


class WaylandBusyWindowTest(WestonSession, unittest.TestCase):
    def test_the_window_repaints_its_progress_during_a_run(self):
        self.wait_for_empty_desktop()

        program_environment = dict(self.environment, XDG_SESSION_TYPE="wayland", QT_QPA_PLATFORM="wayland")
        output_path = os.path.join(self.folder, "snapshot.log")
        output = open(output_path, "w+b")
        self.addCleanup(output.close)
        program = subprocess.Popen(
            [ARGS.snapshot, "--songs", str(SONGS), "--download", "--piece-delay", str(PIECE_DELAY_MS)],
            env=program_environment, stdout=output, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop, program)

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
        finished = program.poll() is not None
        output.seek(0)
        text = output.read().decode("utf-8", "replace")
        self.assertTrue(finished, "the run did not end within %d s:\n%s" % (RUN_SECONDS, text[-4000:]))
        self.assertEqual(program.returncode, 0, text[-4000:])
        self.assertIn("下载完成", text, "the run did not come to its closing message")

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
            shown = foreground_box(rows, BACKGROUND)
            if reference is None:
                if shown is not None and shown[2] - shown[0] >= WINDOW_MIN_SIZE[0] and \
                        shown[3] - shown[1] >= WINDOW_MIN_SIZE[1]:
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


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--snapshot", required=True)
    parser.add_argument("--weston", required=True)
    parser.add_argument("--screenshooter", required=True)
    parser.add_argument("--keep", help="a folder that receives a copy of every screenshot of the run")
    ARGS, rest = parser.parse_known_args()
    WestonSession.weston = ARGS.weston
    WestonSession.screenshooter = ARGS.screenshooter
    unittest.main(argv=[sys.argv[0]] + rest, verbosity=2)
