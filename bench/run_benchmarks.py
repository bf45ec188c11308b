#!/usr/bin/python3
"""Races the benchmark programs against their references and prints one "NAME VALUE" line per
figure, with "#" notes. Called by scripts/bench once the data, the servers and the displays are in
place.

The window's figures are taken where users are: on the X server that --display names, with the
window shown and exposed before any clock starts. The same runs offscreen, and the download with
progress on the Wayland compositor that --wayland-display names, are notes.

Every figure compares medians of runs in which the sides take turns, and the side that goes first
changes from round to round; the first run of each side is a warm-up and does not count. The "#"
notes give the median, min and max of every side and the min and max of the run-by-run ratio.

usage: run_benchmarks.py --build DIR --data DIR --port PORT --display :N [--display-wm :N]
                         [--wayland-display NAME --xdg-runtime-dir DIR] [--runs N] [--download-runs N] [--relay-runs N] [--quick]
                         [--only fetch|stages|download|run|relay|cli]
"""
import argparse
import contextlib
import filecmp
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request

import reference_run  # its song list, for the ids of the floor run

PYTHON = "/usr/bin/python3"
HERE = os.path.dirname(os.path.abspath(__file__))
# No single run of any program takes this long; one that does has hung.
RUN_TIMEOUT_SECONDS = 180
FETCH_SIZES = (1000, 10000)
SONG_BYTES = 64 * 1024
# Playlist sizes of the run on loopback and over the delayed link: full, and for a quick pass.
RUN_SONGS = {False: 1000, True: 100}
RELAY_SONGS = {False: 200, True: 20}
# The delayed link: every byte waits this long each way, so a round trip takes twice as long.
LINK_DELAY_MS = 5
# The command line's songs side by side, and the Python pool it races.
CLI_JOBS = 4
CLI_PYTHON_THREADS = 4
# The relay stops by itself after this long, whatever happens to the driver.
RELAY_LIFETIME_SECONDS = 1800
RELAY_IDLE_SECONDS = 120
# Single requests through the relay, to show what its round trips cost as delivered.
RELAY_PROBES = 9
STAGES = ("request", "convert", "regex", "parse", "reads", "list")
PYTHON_STAGES = ("request", "decode", "regex", "parse", "lines")
# Where Qt draws: the X server (the figures), the X server with a window manager (the large song
# through the window), no display at all, and a Wayland compositor (notes).
XCB, XCB_WM, OFFSCREEN, WAYLAND = "xcb", "xcb_wm", "offscreen", "wayland"
# The playlist of one song, the large one, that the resolver sends to /large/.
LARGE_SONG_PLAYLIST = 1

displays = {}  # platform name -> the environment variables that reach it


def note(text):
    print("# " + text, flush=True)


def figure(name, value):
    print("%s %.3f" % (name, value), flush=True)


def platform_environment(platform):
    """The environment of a program: a window program sees only the display of `platform`."""
    env = {key: value for key, value in os.environ.items()
           if key not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    if platform is not None:
        env["QT_QPA_PLATFORM"] = XCB if platform == XCB_WM else platform
        env.update(displays[platform])
    return env


def run(command, platform=None):
    """Runs one benchmark program and gives its "key value" lines as a dict."""
    done = subprocess.run(command, capture_output=True, text=True, timeout=RUN_TIMEOUT_SECONDS,
                          env=platform_environment(platform))
    if done.returncode != 0:
        sys.exit("bench: %s failed (%d): %s" % (command[0], done.returncode, done.stderr.strip()))
    values = {}
    for line in done.stdout.splitlines():
        key, _, value = line.partition(" ")
        values[key] = float(value)
    return values


def spread(samples):
    return "median %.2f, min %.2f, max %.2f" % (statistics.median(samples), min(samples), max(samples))


def race(sides, runs):
    """Runs each of `sides` (callables giving one sample each) once as a warm-up, then `runs` rounds
    in which every side runs once; each round starts one side further on, so that no side always
    follows the same one. Gives one list of samples per side."""
    for side in sides:
        side()
    samples = [[] for _ in sides]
    for round_number in range(runs):
        for offset in range(len(sides)):
            index = (round_number + offset) % len(sides)
            samples[index].append(sides[index]())
    return samples


def report(name, unit, ours, reference, reference_name, target, higher_is_better=False):
    value = statistics.median(ours) / statistics.median(reference)
    ratios = [o / r for o, r in zip(ours, reference)]
    met = value >= target if higher_is_better else value <= target
    note("%s: ours %s %s; %s %s %s" % (name, unit, spread(ours), reference_name, unit, spread(reference)))
    note("%s: run-by-run ratio min %.3f, max %.3f; target %s %.2f %s" %
         (name, min(ratios), max(ratios), ">=" if higher_is_better else "<=", target,
          "met" if met else "MISSED"))
    figure(name, value)
    return value


def song_file(options):
    return os.path.join(options.data, "data", "song.bin")


def bench_program(options, name):
    return os.path.join(options.build, "bench", name)


def fetch_figures(options):
    host = "127.0.0.1:%d" % options.port
    samples = {}
    for songs in FETCH_SIZES:
        ours_command = [bench_program(options, "velbrook_fetch_bench"), "--host", host, "--id", str(songs),
                        "--expect", str(songs)]
        python_command = [PYTHON, os.path.join(HERE, "reference_fetch.py"),
                          "http://%s/playlist?id=%d" % (host, songs), str(songs)]
        ours, python = race([lambda: run(ours_command, XCB), lambda: run(python_command)], options.runs)
        samples[songs] = (ours, python)
        report("fetch_%d_vs_python" % songs, "ms", [s["fetch_ms"] for s in ours],
               [s["fetch_ms"] for s in python], "python", 1.0)
        note("fetch_%d: a second click in the same process, with the caches the first one filled: ms %s" %
             (songs, spread([s["fetch_again_ms"] for s in ours])))

    small, large = ([s["fetch_ms"] for s in samples[n][0]] for n in FETCH_SIZES)
    scaling = statistics.median(large) / statistics.median(small)
    ratios = [b / a for a, b in zip(small, large)]
    note("fetch_scaling_10000_over_1000: run-by-run ratio min %.3f, max %.3f; target <= 11 %s" %
         (min(ratios), max(ratios), "met" if scaling <= 11 else "MISSED"))
    figure("fetch_scaling_10000_over_1000", scaling)

    ours, python = samples[FETCH_SIZES[-1]]
    note("fetch_10000_rss_vs_python: our shown, idle window's resident set before the click MiB %s" %
         spread([s["idle_rss_kib"] / 1024 for s in ours]))
    report("fetch_10000_rss_vs_python", "peak resident MiB", [s["peak_rss_kib"] / 1024 for s in ours],
           [s["peak_rss_kib"] / 1024 for s in python], "python", 1.5)


def stage_notes(options):
    host = "127.0.0.1:%d" % options.port
    songs = FETCH_SIZES[-1]
    ours_command = [bench_program(options, "velbrook_fetch_stages_bench"), "--host", host, "--id", str(songs),
                    "--expect", str(songs)]
    python_command = [PYTHON, os.path.join(HERE, "reference_fetch.py"), "http://%s/playlist?id=%d" % (host, songs),
                      str(songs), "--stages"]
    ours, python = race([lambda: run(ours_command, XCB), lambda: run(python_command)], options.runs)
    note("where the fetch of %d songs spends its time (ms, each step on its own):" % songs)
    for stage in STAGES:
        note("  fetch_%d stage %-8s ours %s" % (songs, stage, spread([s[stage + "_ms"] for s in ours])))
    for stage in PYTHON_STAGES:
        note("  fetch_%d stage %-8s python %s" % (songs, stage, spread([s[stage + "_ms"] for s in python])))


def download_figures(options):
    url = "http://127.0.0.1:%d/big.bin" % options.port
    size = os.path.getsize(os.path.join(options.data, "data", "big.bin"))
    folder = os.path.join(options.data, "downloads")
    os.makedirs(folder, exist_ok=True)
    target = os.path.join(folder, "big.bin")
    program = bench_program(options, "velbrook_download_bench")

    def ours(progress, platform=XCB):
        def once():
            command = [program, "--url", url, "--out", target, "--expect-bytes", str(size)]
            values = run(command + (["--progress"] if progress else []), platform)
            os.remove(target)
            return size / values["seconds"] / 2**20
        return once

    def curl():
        done = subprocess.run(["curl", "-s", "-o", target, "-w", "%{size_download} %{time_total}", url],
                              capture_output=True, text=True, timeout=RUN_TIMEOUT_SECONDS)
        if done.returncode != 0 or done.stdout.split()[0] != str(size) or os.path.getsize(target) != size:
            sys.exit("bench: curl failed (%d)" % done.returncode)
        os.remove(target)
        return size / float(done.stdout.split()[1]) / 2**20

    note("downloads of %d MiB; the window on the X server" % (size >> 20))
    plain, progress, reference = race([ours(False), ours(True), curl], options.download_runs)
    report("download_vs_curl", "MiB/s", plain, reference, "curl", 0.95, higher_is_better=True)
    report("download_with_progress_vs_curl", "MiB/s", progress, reference, "curl", 0.70, higher_is_better=True)

    # The same download with progress where the window has no display server to wait for, and on a
    # Wayland compositor; their ratios are against the curl runs above.
    elsewhere = [(OFFSCREEN, "offscreen")]
    if WAYLAND in displays:
        elsewhere.append((WAYLAND, "on Weston's headless Wayland backend"))
    for platform, where in elsewhere:
        samples = race([ours(True, platform)], options.download_runs)[0]
        note("download_with_progress %s: MiB/s %s, %.3f of curl's median" %
             (where, spread(samples), statistics.median(samples) / statistics.median(reference)))

    # A download writes each 10240-byte chunk before it reads the next; curl writes what one receive
    # brings, about 100 KiB. What those writes alone cost, into the same folder:
    writer = bench_program(options, "velbrook_write_floor_bench")
    pieces = {10240: [], 102400: []}
    for _ in range(options.download_runs):
        for piece, samples in pieces.items():
            samples.append(run([writer, "--folder", folder, "--bytes", str(size), "--piece", str(piece)])["write_ms"])
    for piece, samples in pieces.items():
        note("writes alone of %d MiB in %d-byte pieces: ms %s" % (size >> 20, piece, spread(samples)))

    window_download_figure(options)


def window_download_figure(options):
    """The large song saved by a run of the real window, shown on an X server with a window manager,
    the folder given by the benchmark's dialog, timed from the click on 按钮2 to the message box;
    against curl fetching the same address into the same folder."""
    if XCB_WM not in displays:
        note("download_with_progress_1g_window_vs_curl: no X server with a window manager was given")
        return
    host = "127.0.0.1:%d" % options.port
    served = os.path.join(options.data, "data", "large.bin")
    size = os.path.getsize(served)
    url = "http://%s/large/1.mp3" % host
    folder = os.path.join(options.data, "window_downloads")

    def fresh():
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        return folder

    def saved(who):
        entries = list(os.scandir(folder))
        if len(entries) != 1 or not filecmp.cmp(entries[0].path, served, shallow=False):
            sys.exit("bench: %s did not save the large song whole" % who)

    def ours():
        values = run([bench_program(options, "velbrook_run_bench"), "--host", host, "--id", str(LARGE_SONG_PLAYLIST),
                      "--expect", "1", "--folder", fresh(), "--song-bytes", str(size), "--no-replay"], XCB_WM)
        saved("velbrook_run_bench")
        return size / (values["run_ms"] / 1000) / 2**20

    def curl():
        done = subprocess.run(["curl", "-s", "-o", os.path.join(fresh(), "large.mp3"), "-w", "%{time_total}", url],
                              capture_output=True, text=True, timeout=RUN_TIMEOUT_SECONDS)
        if done.returncode != 0:
            sys.exit("bench: curl failed (%d)" % done.returncode)
        saved("curl")
        return size / float(done.stdout) / 2**20

    note("a run of the window over one song of %d MiB, on the X server %s with openbox" %
         (size >> 20, displays[XCB_WM]["DISPLAY"]))
    window, reference = race([ours, curl], options.download_runs)
    shutil.rmtree(folder, ignore_errors=True)
    value = report("download_with_progress_1g_window_vs_curl", "MiB/s", window, reference, "curl", 0.70,
                   higher_is_better=True)
    note("download_with_progress_1g_window_vs_curl: we aim at 0.95, %s" % ("reached" if value >= 0.95 else "not reached"))


class SongFolder:
    """One folder that every run of a race starts empty, and whose songs are checked after it: every
    saved file must hold the served song's bytes, so that a fault of the relay or of a side cannot
    pass for speed."""

    def __init__(self, path, song_file):
        self.path = path
        with open(song_file, "rb") as song:
            self.song = song.read()

    def fresh(self):
        shutil.rmtree(self.path, ignore_errors=True)
        os.makedirs(self.path)
        return self.path

    def check(self, songs, who):
        saved = 0
        for entry in os.scandir(self.path):
            with open(entry.path, "rb") as file:
                if file.read() != self.song:
                    sys.exit("bench: %s saved %s with other bytes than the server's" % (who, entry.name))
            saved += 1
        if saved != songs:
            sys.exit("bench: %s left %d files, %d expected" % (who, saved, songs))

    def remove(self):
        shutil.rmtree(self.path, ignore_errors=True)


def our_run(options, host, songs, folder, platform, repaints=None):
    """One run of the real window over a playlist of `songs` songs; gives run_ms."""
    values = run([bench_program(options, "velbrook_run_bench"), "--host", host, "--id", str(songs), "--expect",
                  str(songs), "--folder", folder.fresh(), "--song-bytes", str(SONG_BYTES)], platform)
    folder.check(songs, "velbrook_run_bench")
    if repaints is not None:
        repaints.append(values["repaints_ms"])
    return values["run_ms"]


def python_run(host, songs, folder, session=False):
    values = run([PYTHON, os.path.join(HERE, "reference_run.py"), host, str(songs), str(songs), folder.fresh(),
                  str(SONG_BYTES)] + (["--session"] if session else []))
    folder.check(songs, "reference_run.py")
    return values["run_ms"]


def floor_run(options, port, host, songs, folder):
    """The bare-socket program over the same songs: what the kernel, the servers and the link alone
    cost, with a fresh connection per request."""
    ids_file = os.path.join(options.data, "run_ids_%d.txt" % songs)
    if not os.path.exists(ids_file):
        with open(ids_file, "w") as ids:
            ids.writelines("%d\n" % song_id for _, song_id in reference_run.song_list(host, str(songs)))
    values = run([bench_program(options, "velbrook_run_floor_bench"), "--port", str(port), "--ids", ids_file,
                  "--folder", folder.fresh(), "--song-bytes", str(SONG_BYTES)])
    folder.check(songs, "velbrook_run_floor_bench")
    return values["run_ms"]


def run_figure(options):
    host = "127.0.0.1:%d" % options.port
    songs = RUN_SONGS[options.quick]
    name = "run_%d" % songs
    folder = SongFolder(os.path.join(options.data, "songs"), song_file(options))
    repaints = []

    our_samples, python_samples = race([lambda: our_run(options, host, songs, folder, XCB, repaints),
                                        lambda: python_run(host, songs, folder)], options.runs)
    value = report(name + "_vs_python", "ms", our_samples, python_samples, "python", 1.0)
    note("%s_vs_python: we aim at 0.80, %s" % (name, "reached" if value <= 0.80 else "not reached"))
    note("%s: the run's repaints on the X server (标签2 per song, 标签3 per chunk), replayed alone after it: "
         "ms %s" % (name, spread(repaints[1:])))  # the first sample is the warm-up's

    offscreen = race([lambda: our_run(options, host, songs, folder, OFFSCREEN)], options.runs)[0]
    note("%s offscreen, where no repaint waits for a display server: ms %s, %.3f of python's median" %
         (name, spread(offscreen), statistics.median(offscreen) / statistics.median(python_samples)))

    floor_samples = race([lambda: floor_run(options, options.port, host, songs, folder)], options.runs)[0]
    folder.remove()
    floor_ms = statistics.median(floor_samples)
    note("%s floor (bare blocking sockets, the same requests, writes and moves, no library): ms %s" %
         (name, spread(floor_samples)))
    note("%s above the floor: ours %.0f ms, python %.0f ms, so the target allows us %.0f ms and the aim %.0f ms" %
         (name, statistics.median(our_samples) - floor_ms, statistics.median(python_samples) - floor_ms,
          statistics.median(python_samples) - floor_ms, 0.80 * statistics.median(python_samples) - floor_ms))


@contextlib.contextmanager
def delayed_link(options):
    """A relay in front of the server that delays every byte LINK_DELAY_MS each way; gives its port."""
    relay = subprocess.Popen([PYTHON, os.path.join(HERE, "delay_relay.py"), "--upstream", str(options.port),
                              "--delay-ms", str(LINK_DELAY_MS), "--lifetime", str(RELAY_LIFETIME_SECONDS),
                              "--idle", str(RELAY_IDLE_SECONDS)], stdout=subprocess.PIPE, text=True)
    try:
        first = relay.stdout.readline().split()  # the relay prints its port once it listens
        if len(first) != 2 or first[0] != "port":
            sys.exit("bench: the delaying relay did not start")
        yield int(first[1])
    finally:
        relay.terminate()
        try:
            relay.wait(timeout=10)
        except subprocess.TimeoutExpired:
            relay.kill()
            relay.wait()


def answer_ms(host):
    """How long a resolver answer takes over a fresh connection, from the request to its last byte."""
    start = time.perf_counter()
    with urllib.request.urlopen("http://%s%s1" % (host, reference_run.RESOLVER_PATH)) as response:
        response.read()
    return (time.perf_counter() - start) * 1000


def relay_figures(options):
    songs = RELAY_SONGS[options.quick]
    rtt = 2 * LINK_DELAY_MS
    name = "run_%d_rtt%d" % (songs, rtt)
    folder = SongFolder(os.path.join(options.data, "songs"), song_file(options))
    with delayed_link(options) as relay_port:
        host = "127.0.0.1:%d" % relay_port
        note("%s: %d songs of %d KiB through a relay that delays every byte %d ms each way and a new "
             "connection's first request by one round trip more" % (name, songs, SONG_BYTES >> 10, LINK_DELAY_MS))
        answers = [answer_ms(host) for _ in range(RELAY_PROBES)]
        note("%s: a resolver answer over a fresh connection through the relay: ms %s; the link alone "
             "makes it %d" % (name, spread(answers), 2 * rtt))
        ours, urllib, session = race([lambda: our_run(options, host, songs, folder, XCB),
                                      lambda: python_run(host, songs, folder),
                                      lambda: python_run(host, songs, folder, session=True)], options.relay_runs)
        report(name + "_vs_python_urllib", "ms", ours, urllib, "python urllib", 0.55)
        value = report(name + "_vs_python_session", "ms", ours, session, "python requests.Session", 0.65)
        note("%s_vs_python_session: we aim at 0.55, %s" % (name, "reached" if value <= 0.55 else "not reached"))
        floor = race([lambda: floor_run(options, relay_port, host, songs, folder)], options.relay_runs)[0]
    folder.remove()
    note("%s floor (bare sockets through the relay, a fresh connection per request): ms %s" % (name, spread(floor)))
    note("%s: the link alone costs %d ms with a fresh connection per request (4 round trips a song), "
         "%d ms with connections kept alive (2 round trips a song) and %d ms when the resolver's round trip "
         "passes during the download before (1 round trip a song)" %
         (name, songs * 4 * rtt, songs * 2 * rtt, songs * rtt))


def whole_process(command, env):
    """Runs `command` to its end and gives its wall-clock seconds, from the start of the process to
    its end, and its peak resident set in KiB, read from that one child's own resource usage."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.perf_counter()
        child = subprocess.Popen(command, stdout=out, stderr=err, env=env)
        # os.wait4 below waits without a timeout of its own; this timer ends a hung child instead.
        timer = threading.Timer(RUN_TIMEOUT_SECONDS, child.kill)
        timer.start()
        try:
            _, status, usage = os.wait4(child.pid, 0)
        finally:
            timer.cancel()
        seconds = time.perf_counter() - start
        child.returncode = os.waitstatus_to_exitcode(status)  # so that Popen does not wait for it again
        if child.returncode != 0:
            err.seek(0)
            out.seek(0)
            sys.exit("bench: %s failed (%d): %s %s" % (os.path.basename(command[0]), child.returncode,
                                                      out.read().decode(errors="replace").strip(),
                                                      err.read().decode(errors="replace").strip()))
    return seconds, usage.ru_maxrss  # Linux gives ru_maxrss in KiB


def cli_figures(options):
    songs = RELAY_SONGS[options.quick]
    rtt = 2 * LINK_DELAY_MS
    name = "cli_save_%d_rtt%d_j%d" % (songs, rtt, CLI_JOBS)
    folder = SongFolder(os.path.join(options.data, "songs"), song_file(options))
    program = os.path.join(options.build, "app", "velbrook")
    # No settings file of this machine may change the run: the program sees an empty home.
    home = os.path.join(options.data, "cli_home")
    os.makedirs(home, exist_ok=True)
    env = platform_environment(None)
    env.update({"HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config")})
    rss = {}

    def side(key, command):
        def once():
            seconds, peak_kib = whole_process(command(), env)
            folder.check(songs, key)
            rss.setdefault(key, []).append(peak_kib / 1024)
            return seconds * 1000
        return once

    with delayed_link(options) as relay_port:
        host = "127.0.0.1:%d" % relay_port
        note("%s: %d songs of %d KiB through the relay of the run_%d_rtt%d figures; each side is timed as a whole "
             "process, from its start to its end, the fetch of the playlist page included" %
             (name, songs, SONG_BYTES >> 10, songs, rtt))

        def ours():
            return [program, "save", str(songs), folder.fresh(), "-j", str(CLI_JOBS), "-q", "--playlist-host", host,
                    "--resolver-host", host]

        def python(*way):
            return lambda: [PYTHON, os.path.join(HERE, "reference_save.py"), host, str(songs), str(songs),
                            folder.fresh()] + list(way)

        samples = race([side("velbrook", ours), side("pool", python("--pool", str(CLI_PYTHON_THREADS))),
                        side("session", python("--session"))], options.relay_runs)
    folder.remove()
    velbrook_ms, pool_ms, session_ms = samples
    report(name + "_vs_python_pool%d" % CLI_PYTHON_THREADS, "ms", velbrook_ms, pool_ms,
           "python, %d threads with a requests.Session each" % CLI_PYTHON_THREADS, 1.0)
    aim = statistics.median(velbrook_ms) / statistics.median(pool_ms)
    note("%s_vs_python_pool%d: we aim at 0.80, %s" % (name, CLI_PYTHON_THREADS,
                                                      "reached" if aim <= 0.80 else "not reached"))
    report(name + "_vs_python_session", "ms", velbrook_ms, session_ms, "python, one requests.Session", 0.35)
    # The first sample of each side is the warm-up's, which counts for memory no more than for time.
    report(name + "_rss_vs_python_pool%d" % CLI_PYTHON_THREADS, "peak resident MiB", rss["velbrook"][1:],
           rss["pool"][1:], "python pool", 1.5)
    note("%s: python with one requests.Session, peak resident MiB %s" % (name, spread(rss["session"][1:])))
    note("%s: the link alone costs %d ms with %d connections kept alive (2 round trips a song), %d ms with one" %
         (name, songs * 2 * rtt // CLI_JOBS, CLI_JOBS, songs * 2 * rtt))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--data", required=True)
    parser.add_argument("--port", type=int, required=True)
    parser.add_argument("--display", required=True, help="the X server of the window's figures")
    parser.add_argument("--display-wm", help="an X server with a window manager, for the large song")
    parser.add_argument("--wayland-display", help="a Wayland compositor, for a note")
    parser.add_argument("--xdg-runtime-dir", help="where the Wayland compositor's socket is")
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--download-runs", type=int, default=5)
    parser.add_argument("--relay-runs", type=int, default=5)
    parser.add_argument("--quick", action="store_true",
                        help="one run per side and small sizes: checks that every group runs, not its figures")
    parser.add_argument("--only", choices=("fetch", "stages", "download", "run", "relay", "cli"))
    options = parser.parse_args()
    if options.quick:
        options.runs = options.download_runs = options.relay_runs = 1

    displays[XCB] = {"DISPLAY": options.display}
    if options.display_wm:
        displays[XCB_WM] = {"DISPLAY": options.display_wm}
    displays[OFFSCREEN] = {}
    if options.wayland_display:
        displays[WAYLAND] = {"WAYLAND_DISPLAY": options.wayland_display,
                             "XDG_RUNTIME_DIR": options.xdg_runtime_dir or os.environ.get("XDG_RUNTIME_DIR", "")}

    if options.quick:
        note("a quick pass: one run per side after the warm-up, small sizes; the figures mean nothing")
    note("each figure: medians of %d runs per side after one warm-up each (%d for downloads, %d over the "
         "delayed link), the side that goes first changing each round" %
         (options.runs, options.download_runs, options.relay_runs))
    note("the window's figures: Qt's xcb platform on the X server %s" % options.display)
    steps = {"fetch": fetch_figures, "stages": stage_notes, "download": download_figures, "run": run_figure,
             "relay": relay_figures, "cli": cli_figures}
    for name, step in steps.items():
        if options.only in (None, name):
            step(options)


if __name__ == "__main__":
    main()
