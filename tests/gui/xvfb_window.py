#!/usr/bin/env python3
"""The window on a real X server: starts Xvfb on a free display, runs the norvik executable
on it with Qt's xcb platform, waits for its main window, takes a screenshot of the screen
(ImageMagick's import) and checks it: the screen's size, the window's place and size, the
window not blank, its tab bar drawn (dark captions on light tabs), the screen around it
the server's black.

usage: xvfb_window.py NORVIK SAMPLE_DB SCREENSHOT.png

The executable runs from a folder of its own (a copy beside a link to the build's firebird
folder, and a zuviduv.ini naming the sample classifier), so that the build's settings are
left alone. Exit 77 (skipped) when Xvfb or import is missing, outside CI.
"""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

SCREEN = (1024, 768)
WINDOW = (900, 640)  # the window's size when no settings of its own say otherwise


def fail(msg):
    print("xvfb_window: " + msg, file=sys.stderr)
    sys.exit(1)


def read_ppm(path):
    """(width, height, bytes of RGB) of a binary PPM (P6, maxval 255)."""
    with open(path, "rb") as f:
        data = f.read()
    fields, pos = [], 0
    while len(fields) < 4:
        while data[pos:pos + 1].isspace():
            pos += 1
        if data[pos:pos + 1] == b"#":
            pos = data.index(b"\n", pos) + 1
            continue
        end = pos
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[pos:end])
        pos = end
    if fields[0] != b"P6" or fields[3] != b"255":
        fail("not a P6 PPM with maxval 255: " + path)
    return int(fields[1]), int(fields[2]), data[pos + 1:]


class Picture:
    def __init__(self, path):
        self.w, self.h, self.rgb = read_ppm(path)

    def pixel(self, x, y):
        i = 3 * (y * self.w + x)
        return tuple(self.rgb[i:i + 3])

    def grays(self, x0, y0, x1, y1):
        """The grey levels (0..255) of the pixels of the box [x0, x1) x [y0, y1)."""
        out = []
        for y in range(y0, y1):
            for x in range(x0, x1):
                r, g, b = self.pixel(x, y)
                out.append((299 * r + 587 * g + 114 * b) // 1000)
        return out

    def colours(self, x0, y0, x1, y1):
        return len({self.pixel(x, y) for y in range(y0, y1) for x in range(x0, x1)})


def free_display():
    for n in range(91, 200):
        if not os.path.exists("/tmp/.X%d-lock" % n) and not os.path.exists("/tmp/.X11-unix/X%d" % n):
            return n
    fail("no free X display number")


def window_geometry(env):
    """(x, y, width, height) of the window named Norvik, or None while it is not mapped."""
    r = subprocess.run(["xwininfo", "-name", "Norvik"], env=env, capture_output=True, text=True)
    if r.returncode != 0 or "IsViewable" not in r.stdout:
        return None
    values = {}
    for line in r.stdout.splitlines():
        if ":" in line:
            key, _, value = line.strip().partition(":")
            values[key.strip()] = value.strip()
    return (int(values["Absolute upper-left X"]), int(values["Absolute upper-left Y"]),
            int(values["Width"]), int(values["Height"]))


def main():
    if len(sys.argv) != 4:
        print(__doc__, file=sys.stderr)
        return 2
    norvik, sample_db, png = sys.argv[1:]
    tools = ["Xvfb", "import", "xwininfo"]
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        ci = os.environ.get("CI", "")
        if ci and ci not in ("false", "0"):
            fail("missing in CI: " + " ".join(missing) + " (scripts/setup.sh installs them)")
        print("skipped: no " + " ".join(missing) + " (scripts/setup.sh installs them)")
        return 77

    work = tempfile.mkdtemp(prefix="norvik-xvfb-")
    procs = []
    try:
        exe = os.path.join(work, "norvik")
        shutil.copy2(norvik, exe)
        os.symlink(os.path.join(os.path.dirname(os.path.abspath(norvik)), "firebird"),
                   os.path.join(work, "firebird"))
        with open(os.path.join(work, "zuviduv.ini"), "wb") as f:
            f.write(b"[INIT]\r\nDBName=" + sample_db.encode() + b"\r\n")
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)

        display = free_display()
        xvfb = subprocess.Popen(["Xvfb", ":%d" % display, "-screen", "0",
                                 "%dx%dx24" % SCREEN, "-nolisten", "tcp", "-br"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        procs.append(xvfb)
        env = dict(os.environ, DISPLAY=":%d" % display, QT_QPA_PLATFORM="xcb",
                   XDG_RUNTIME_DIR=runtime)
        env.pop("WAYLAND_DISPLAY", None)
        deadline = time.time() + 30
        while subprocess.run(["xwininfo", "-root"], env=env, capture_output=True).returncode != 0:
            if xvfb.poll() is not None:
                fail("Xvfb ended at once (status %d)" % xvfb.returncode)
            if time.time() > deadline:
                fail("Xvfb did not come up on :%d" % display)
            time.sleep(0.1)

        app = subprocess.Popen([exe], env=env, cwd=work, stdout=subprocess.PIPE,
                               stderr=subprocess.STDOUT)
        procs.append(app)
        geometry = None
        while geometry is None:
            if app.poll() is not None:
                fail("norvik ended before its window showed (status %d): %s" %
                     (app.returncode, app.stdout.read().decode(errors="replace")))
            if time.time() > deadline:
                fail("no window named Norvik within 30 s")
            time.sleep(0.1)
            geometry = window_geometry(env)
        x, y, w, h = geometry
        if (w, h) != WINDOW:
            fail("the window is %dx%d, expected %dx%d" % (w, h, WINDOW[0], WINDOW[1]))

        # Drawn once it is mapped; the picture is taken when two in a row agree.
        ppm = os.path.join(work, "screen.ppm")
        last = None
        while True:
            subprocess.run(["import", "-display", ":%d" % display, "-window", "root", "-depth", "8",
                            ppm],
                           check=True, capture_output=True)
            with open(ppm, "rb") as f:
                now = f.read()
            if now == last:
                break
            if time.time() > deadline:
                fail("the screen kept changing for 30 s")
            last = now
            time.sleep(0.3)
        os.makedirs(os.path.dirname(os.path.abspath(png)), exist_ok=True)
        subprocess.run(["import", "-display", ":%d" % display, "-window", "root", png],
                       check=True, capture_output=True)

        pic = Picture(ppm)
        if (pic.w, pic.h) != SCREEN:
            fail("the screenshot is %dx%d, expected %dx%d" % (pic.w, pic.h, SCREEN[0], SCREEN[1]))
        if x + w > pic.w or y + h > pic.h:
            fail("the window at %d,%d %dx%d reaches off the screen" % (x, y, w, h))
        # Around the window, the server's black root.
        if x + w < pic.w and max(pic.grays(x + w, 0, pic.w, pic.h)) != 0:
            fail("the screen right of the window is not the black root")
        # The window: not blank, a light face with many colours (text, frames, controls).
        body = pic.grays(x, y, x + w, y + h)
        mean = sum(body) / len(body)
        colours = pic.colours(x, y, x + w, y + h)
        if mean < 150 or colours < 20:
            fail("the window looks blank: mean grey %.0f, %d colours" % (mean, colours))
        # The tab bar: along the window's top, light tabs with dark captions ("Проверка",
        # "Восстановление", ...) over a few hundred pixels.
        bar = pic.grays(x + 6, y + 6, x + 420, y + 30)
        dark = sum(1 for g in bar if g < 100)
        light = sum(1 for g in bar if g > 200)
        if dark < 150 or light < len(bar) // 2:
            fail("no tab bar drawn at the window's top: %d dark, %d light of %d pixels" %
                 (dark, light, len(bar)))
        # Below the captions the page: mostly its light face.
        page = pic.grays(x + 20, y + 120, x + w - 20, y + 200)
        if sum(1 for g in page if g > 200) < len(page) * 3 // 4:
            fail("the page below the tab bar is not drawn")
        print("the window on :%d at %d,%d %dx%d: mean grey %.0f, %d colours, tab bar %d dark "
              "pixels; screenshot %s" % (display, x, y, w, h, mean, colours, dark, png))
        return 0
    finally:
        for p in reversed(procs):
            if p.poll() is None:
                p.send_signal(signal.SIGTERM)
                try:
                    p.wait(10)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
