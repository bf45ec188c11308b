"""Weston on its headless backend for the window's Wayland tests, and the reading of its screenshots."""
import os
import select
import struct
import subprocess
import tempfile
import time
import zlib

OUTPUT_WIDTH = 800
OUTPUT_HEIGHT = 600
BACKGROUND = (0x20, 0x40, 0x60)
START_SECONDS = 20
POLL_SECONDS = 0.25
X_MARGIN = 200
# A cursor theme whose every cursor is transparent, so that no screenshot shows the pointer,
# wherever it is and whichever surface set its cursor.
BLANK_CURSOR_THEME = "velbrook-blank"
BLANK_CURSOR_SIZE = 24
CURSOR_NAMES = (
    "left_ptr", "default", "arrow", "top_left_arrow", "left_arrow", "xterm", "text", "ibeam",
    "hand1", "hand2", "pointer", "pointing_hand", "openhand", "grab", "closedhand", "grabbing",
    "watch", "wait", "left_ptr_watch", "progress", "half-busy", "crosshair", "cross", "help",
    "question_arrow", "whats_this", "forbidden", "not-allowed", "crossed_circle", "no-drop",
    "circle", "copy", "dnd-copy", "dnd-move", "dnd-none", "dnd-link", "alias", "link", "move",
    "all-scroll", "fleur", "size_all", "size_ver", "size_hor", "size_bdiag", "size_fdiag",
    "ns-resize", "ew-resize", "nesw-resize", "nwse-resize", "n-resize", "s-resize", "e-resize",
    "w-resize", "ne-resize", "nw-resize", "se-resize", "sw-resize", "col-resize", "row-resize",
    "split_h", "split_v", "sb_h_double_arrow", "sb_v_double_arrow", "top_side", "bottom_side",
    "left_side", "right_side", "top_left_corner", "top_right_corner", "bottom_left_corner",
    "bottom_right_corner", "up_arrow", "center_ptr", "vertical-text", "context-menu", "cell",
    "zoom-in", "zoom-out", "blank")

WESTON_CONFIG = """[core]
idle-time=0

[shell]
background-color=0xff%02x%02x%02x
background-image=none
panel-position=none
cursor-theme=%s
cursor-size=%d
""" % (BACKGROUND + (BLANK_CURSOR_THEME, BLANK_CURSOR_SIZE))


def write_blank_cursor_theme(icons):
    """Writes the theme BLANK_CURSOR_THEME into the folder `icons`: one Xcursor file of a single
    transparent image, under every name in CURSOR_NAMES."""
    cursors = os.path.join(icons, BLANK_CURSOR_THEME, "cursors")
    os.makedirs(cursors)
    side = BLANK_CURSOR_SIZE
    image_type, header_bytes, toc_entry_bytes, image_header_bytes = 0xFFFD0002, 16, 12, 36
    data = struct.pack("<4sIII", b"Xcur", header_bytes, 0x10000, 1)
    data += struct.pack("<III", image_type, side, header_bytes + toc_entry_bytes)
    data += struct.pack("<9I", image_header_bytes, image_type, side, 1, side, side, 0, 0, 0)
    data += bytes(4 * side * side)  # ARGB, all transparent
    with open(os.path.join(cursors, CURSOR_NAMES[0]), "wb") as f:
        f.write(data)
    for name in CURSOR_NAMES[1:]:
        os.symlink(CURSOR_NAMES[0], os.path.join(cursors, name))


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


class WestonSession:
    """A unittest mixin: each test gets Weston in a private runtime folder, with a Wayland socket of
    its own. `weston` and `screenshooter` name the programs. The backend is headless, which has no
    pointer or keyboard; a class that sets `xvfb` gets Weston's X11 backend instead, in a window of
    an X server of its own (`self.x_display`), whose pointer is Weston's."""

    weston = None
    screenshooter = None
    xvfb = None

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
        # The compositor's shell and the program both take their cursors from the blank theme.
        icons = os.path.join(self.folder, "icons")
        write_blank_cursor_theme(icons)
        self.environment.update({"XCURSOR_PATH": icons, "XCURSOR_THEME": BLANK_CURSOR_THEME,
                                 "XCURSOR_SIZE": str(BLANK_CURSOR_SIZE)})
        self.weston_log = open(os.path.join(self.folder, "weston.log"), "w+")
        self.addCleanup(self.weston_log.close)
        compositor_environment = self.environment
        backend = "headless-backend.so"
        if self.xvfb is not None:
            self.x_display = self.start_x_server()
            compositor_environment = dict(self.environment, DISPLAY=self.x_display)
            backend = "x11-backend.so"
        # --debug opens the screenshooter to every client, which the test needs.
        self.compositor = subprocess.Popen(
            [self.weston, "--backend=" + backend, "--use-pixman", "--shell=desktop-shell.so",
             "--socket=" + self.socket, "--width=%d" % OUTPUT_WIDTH, "--height=%d" % OUTPUT_HEIGHT,
             "--config=" + config, "--debug"],
            env=compositor_environment, stdout=self.weston_log, stderr=subprocess.STDOUT)
        self.addCleanup(self.stop, self.compositor)
        self.environment["WAYLAND_DISPLAY"] = self.socket
        deadline = time.monotonic() + START_SECONDS
        while not os.path.exists(os.path.join(self.folder, self.socket)):
            if self.compositor.poll() is not None or time.monotonic() > deadline:
                self.fail("weston did not start:\n" + self.log(self.weston_log))
            time.sleep(POLL_SECONDS)

    def start_x_server(self):
        """Starts Xvfb on a free display number and returns its name. Weston's window takes its top
        left part; Weston does not see a pointer in a window that covers the whole screen."""
        x_log = open(os.path.join(self.folder, "xvfb.log"), "w+")
        self.addCleanup(x_log.close)
        read_end, write_end = os.pipe()
        try:
            server = subprocess.Popen(
                [self.xvfb, "-displayfd", str(write_end), "-nolisten", "tcp", "-screen", "0",
                 "%dx%dx24" % (OUTPUT_WIDTH + X_MARGIN, OUTPUT_HEIGHT + X_MARGIN)],
                env=self.environment, stdout=x_log, stderr=subprocess.STDOUT, pass_fds=(write_end,))
        finally:
            os.close(write_end)
        self.addCleanup(self.stop, server)
        number = b""
        deadline = time.monotonic() + START_SECONDS
        try:
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], POLL_SECONDS)
                if ready:
                    piece = os.read(read_end, 16)
                    if not piece:
                        break
                    number += piece
        finally:
            os.close(read_end)
        if not number.strip().isdigit():
            self.fail("Xvfb did not start:\n" + self.log(x_log))
        return ":" + number.strip().decode()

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

    def screenshot_file(self, target):
        """Saves the compositor's picture of its output as the PNG file `target`; False while the
        compositor has not drawn one."""
        shots = os.path.join(self.folder, "shots")
        os.makedirs(shots, exist_ok=True)
        for name in os.listdir(shots):
            os.remove(os.path.join(shots, name))
        result = subprocess.run([self.screenshooter], cwd=shots, env=self.environment,
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT, timeout=20)
        pictures = [name for name in os.listdir(shots) if name.endswith(".png")]
        if result.returncode != 0 or len(pictures) != 1:
            return False
        os.replace(os.path.join(shots, pictures[0]), target)
        return True

    def screenshot(self):
        """The compositor's picture of its output, or None while it has not drawn one."""
        target = os.path.join(self.folder, "screenshot.png")
        return read_png(target) if self.screenshot_file(target) else None

    def wait_for_empty_desktop(self):
        """Waits until the shell has drawn its background, and checks that nothing else is on it."""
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
