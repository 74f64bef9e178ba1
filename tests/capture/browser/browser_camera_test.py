#!/usr/bin/env python3
"""A real browser opens the program's PipeWire camera.

On a runtime folder and D-Bus session bus of its own, the test starts PipeWire and WirePlumber,
the real xdg-desktop-portal (its Camera interface) with the real permission store and a
stand-in access dialog that always allows (tests/support/fake_access_portal.py), then the
program itself (build/bin/VantorelleHelper, under the X server the test runs in) with the
developer scene (VH_SCENE=full: the camera running with every effect on) on a file camera that
plays a clip the test makes: test bars moving in the top half, one solid colour in the bottom
half. Then headless Chromium (or Firefox ESR) opens tests/capture/browser/camera_page.html from a
small web server of the test's own; the page lists the cameras, opens "Vantorelle直播伴侣" at
the output size, reads frames for a while and posts what it saw.

The test passes when the camera was listed and opened at the output size (640 x 480), and the
page read at least 20 changing frames of that size at the node's advertised rate, with the solid
patch in the colour of the program's own picture (its shared-memory feed: the program always
puts a colour look on the camera's picture, so its own picture is the reference; that must
still be near the clip's colour).

    browser_camera_test.py --program <VantorelleHelper> [--browser chromium|firefox] [--keep]

Exit status 0: passed; 77: skipped (no browser, portal or PipeWire installed; the reason is
printed); anything else: failed. The figures (frames, rate, size, versions) are printed and
written to <scratch>/figures.json.
"""
import argparse
import http.server
import importlib.util
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

HERE = os.path.dirname(os.path.abspath(__file__))
SUPPORT = os.path.join(os.path.dirname(os.path.dirname(HERE)), "support")
NODE_NAME = "Vantorelle直播伴侣"
SKIP = 77
LIBEXEC = ["/usr/libexec", "/usr/lib/xdg-desktop-portal", "/usr/lib"]
# The output size the program's settings ask for; the node offers it first. The smaller of the
# two keeps the program and the browser within a loaded two-core machine.
WIDTH, HEIGHT = 640, 480
# The program's own picture of that size, in its shared-memory feed (platform/FeedLayout.h).
FEED_OBJECT = "MYSHARE"
# The clip: the top half moves (test bars that slide), the bottom half is one solid colour.
PATCH_RGB = (40, 170, 230)
# Where the patch is read: inside the bottom half, clear of the developer scene's pendants (the
# left 400 columns), its subtitle (the bottom rows) and its mirroring (the band is as wide as
# the picture).
PATCH = (440, 290, 120, 90)
# The scene's colour filter and beauty move the patch's colour this far at most; the browser
# must read the colour the program made within the rounding of YUY2 (4:2:2, limited range).
SCENE_SHIFT = 64
TOLERANCE = 8
MIN_CHANGING_FRAMES = 20
# The rate the frames came at, over some stretch of WINDOW_MS of the read, must be the
# advertised one within RATE_SLACK: a stretch, as a busy machine (the suite runs two tests at
# once) can hold the browser up for a moment. Over the whole read it must not fall below
# MIN_MEAN_SHARE of it (a node that sends one frame in two). Where the page reads the frames a
# video element shows (Firefox, which has no track processor), it sees the browser's own
# presentation, which drops frames on a busy machine (headless Firefox ESR 153 showed 13 to 18
# a second of the node's 20 on a loaded two-core machine): there the stretch's rate must only
# lie between MIN_SHOWN_SHARE and 1 + RATE_SLACK of the advertised one.
WINDOW_MS = 4000
RATE_SLACK = 0.15
MIN_MEAN_SHARE = 0.7
MIN_SHOWN_SHARE = 0.5


def fail(text):
    print("FAIL: " + text, flush=True)
    sys.exit(1)


def skip(text):
    print("SKIP: " + text, flush=True)
    sys.exit(SKIP)


def find_program(names, extra_dirs=()):
    for name in names:
        found = shutil.which(name)
        if found:
            return found
        for folder in extra_dirs:
            path = os.path.join(folder, name)
            if os.access(path, os.X_OK):
                return path
    return None


def wait_for(predicate, seconds):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.05)
    return None


class Session:
    """The private runtime folder, bus and the processes started in it."""

    def __init__(self, scratch):
        self.scratch = scratch
        self.runtime = os.path.join(scratch, "run")
        os.makedirs(self.runtime, mode=0o700, exist_ok=True)
        self.home = os.path.join(scratch, "home")
        os.makedirs(self.home, exist_ok=True)
        self.env = dict(os.environ)
        for key in ("PIPEWIRE_REMOTE", "PIPEWIRE_RUNTIME_DIR", "DBUS_SESSION_BUS_ADDRESS",
                    "VH_SCENE", "VH_CAMERA_FILE", "VH_CAMERA_FILE_FPS", "LD_PRELOAD"):
            self.env.pop(key, None)
        self.env.update({
            "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime,
            "XDG_CONFIG_HOME": os.path.join(self.home, ".config"),
            "XDG_DATA_HOME": os.path.join(self.home, ".local", "share"),
            "XDG_CACHE_HOME": os.path.join(self.home, ".cache"),
        })
        self.processes = []
        self.shm_prefix = f"vhbrowser{os.getpid()}_"

    def spawn(self, name, argv, env=None, cwd=None):
        log = open(os.path.join(self.scratch, name + ".log"), "w")
        process = subprocess.Popen(argv, env=env or self.env, stdout=log,
                                   stderr=subprocess.STDOUT, cwd=cwd or self.scratch,
                                   start_new_session=True)
        self.processes.append((name, process))
        return process

    def log_text(self, name, last=4000):
        try:
            with open(os.path.join(self.scratch, name + ".log"), errors="replace") as f:
                text = f.read()
        except OSError:
            return ""
        return text[-last:]

    def start_bus(self):
        # A bus that starts nothing on demand: the machine's own portal never answers here.
        socket_path = os.path.join(self.runtime, "bus")
        config = os.path.join(self.scratch, "bus.conf")
        with open(config, "w") as f:
            f.write('<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration '
                    '1.0//EN" "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">\n'
                    "<busconfig><type>session</type>"
                    f"<listen>unix:path={socket_path}</listen><auth>EXTERNAL</auth>"
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>\n')
        self.spawn("dbus", ["dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile"])
        if not wait_for(lambda: os.path.exists(socket_path), 5):
            fail("the private bus did not start:\n" + self.log_text("dbus"))
        self.env["DBUS_SESSION_BUS_ADDRESS"] = "unix:path=" + socket_path

    def has_name(self, name):
        result = subprocess.run(
            ["dbus-send", "--session", "--print-reply", "--dest=org.freedesktop.DBus",
             "/org/freedesktop/DBus", "org.freedesktop.DBus.NameHasOwner", "string:" + name],
            env=self.env, capture_output=True, text=True)
        return "boolean true" in result.stdout

    def stop_all(self):
        for name, process in reversed(self.processes):
            if process.poll() is None:
                try:
                    os.killpg(process.pid, signal.SIGTERM)
                except OSError:
                    pass
        for name, process in reversed(self.processes):
            try:
                process.wait(timeout=5)
            except subprocess.TimeoutExpired:
                try:
                    os.killpg(process.pid, signal.SIGKILL)
                except OSError:
                    pass
                process.wait()
        for name in os.listdir("/dev/shm"):
            if name.startswith(self.shm_prefix):
                try:
                    os.unlink(os.path.join("/dev/shm", name))
                except OSError:
                    pass


def pipewire_objects(session):
    result = subprocess.run(["pw-dump", "--no-colors"], env=session.env, capture_output=True,
                            text=True, timeout=20)
    try:
        return json.loads(result.stdout)
    except ValueError:
        return []


def find_node(session):
    for item in pipewire_objects(session):
        info = item.get("info") or {}
        props = info.get("props") or {}
        if item.get("type", "").endswith("Node") and props.get("node.name") == NODE_NAME:
            return item
    return None


def make_clip(path, ffmpeg):
    """Ten seconds at 30 frames a second: sliding bars on top, the solid patch below."""
    r, g, b = PATCH_RGB
    graph = (f"testsrc2=size={WIDTH}x{HEIGHT // 2}:rate=30[top];"
             f"color=c=0x{r:02x}{g:02x}{b:02x}:size={WIDTH}x{HEIGHT // 2}:rate=30[bottom];"
             "[top][bottom]vstack=inputs=2,format=yuv420p")
    subprocess.run([ffmpeg, "-v", "error", "-y", "-f", "lavfi", "-i", graph, "-t", "10",
                    "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p", path], check=True)


def rate_between(times, first, last):
    """Frames a second from frame `first` to frame `last` (times in milliseconds)."""
    if last <= first or times[last] <= times[first]:
        return 0.0
    return (last - first) * 1000.0 / (times[last] - times[first])


def feed_patch(prefix):
    """The program's own picture (its shared-memory feed, the picture the camera
    outputs get): the patch's mean colour (r, g, b), its spread, and a fingerprint of the
    moving half. None while the feed is not there."""
    try:
        with open(f"/dev/shm/{prefix}{FEED_OBJECT}", "rb") as f:
            picture = f.read()
    except OSError:
        return None
    if len(picture) != WIDTH * HEIGHT * 3:
        return None
    x0, y0, w, h = PATCH
    sums = [0, 0, 0]
    rows = []
    for y in range(y0, y0 + h):
        start = ((HEIGHT - 1 - y) * WIDTH + x0) * 3  # rows bottom-up, blue-green-red
        rows.append(picture[start:start + w * 3])
    for row in rows:
        for c in range(3):
            sums[c] += sum(row[2 - c::3])
    mean = [v / (w * h) for v in sums]
    spread = max(abs(row[i * 3 + 2 - c] - mean[c]) for row in rows[::8] for i in range(0, w, 8)
                 for c in range(3))
    # Rows bottom-up: these are rows of the top half, where the bars move.
    top = picture[(HEIGHT * 5 // 8) * WIDTH * 3:(HEIGHT * 5 // 8 + 20) * WIDTH * 3]
    return [round(v) for v in mean], round(spread), hash(top)


class Results(http.server.BaseHTTPRequestHandler):
    """Serves the page and takes what it posts."""
    page = None
    result = None
    lines = []
    arrived = threading.Event()

    def do_GET(self):
        path = urllib.parse.urlparse(self.path).path
        if path != "/camera_page.html":
            self.send_error(404)
            return
        with open(self.page, "rb") as f:
            body = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "text/html; charset=utf-8")
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        body = json.loads(self.rfile.read(length) or b"{}")
        if self.path == "/result":
            Results.result = body
            Results.arrived.set()
        else:
            Results.lines.append(body.get("text", ""))
            print("  page: " + body.get("text", ""), flush=True)
        self.send_response(204)
        self.end_headers()

    def log_message(self, *args):
        pass


def browser_command(kind, binary, profile, url, session):
    if kind == "chromium":
        return [binary, "--headless=new", "--no-sandbox", "--disable-gpu",
                "--enable-features=WebRtcPipeWireCamera",
                "--use-fake-ui-for-media-stream", "--autoplay-policy=no-user-gesture-required",
                "--disable-background-networking", "--disable-component-update",
                "--disable-sync", "--no-first-run", "--no-default-browser-check",
                "--disable-crash-reporter", "--enable-logging=stderr", "--v=0",
                # WebRTC's camera lines ("Found Camera", "Found Format") for a failure message.
                "--vmodule=*pipewire*=2,*camera_portal*=2",
                "--user-data-dir=" + profile, url]
    # Firefox: a profile whose preferences allow the PipeWire camera and skip the prompt.
    os.makedirs(profile, exist_ok=True)
    with open(os.path.join(profile, "user.js"), "w") as f:
        for key, value in [("media.webrtc.camera.allow-pipewire", "true"),
                           ("media.navigator.permission.disabled", "true"),
                           ("media.navigator.streams.fake", "false"),
                           ("media.autoplay.default", "0"),
                           ("browser.shell.checkDefaultBrowser", "false"),
                           ("datareporting.policy.dataSubmissionEnabled", "false"),
                           ("toolkit.telemetry.reportingpolicy.firstRun", "false"),
                           ("app.update.disabledForTesting", "true"),
                           ("network.captive-portal-service.enabled", "false"),
                           ("browser.safebrowsing.malware.enabled", "false"),
                           ("browser.safebrowsing.phishing.enabled", "false")]:
            f.write(f'user_pref("{key}", {value});\n')
    return [binary, "--headless", "--no-remote", "--profile", profile, url]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--browser", choices=["chromium", "firefox"], default="chromium")
    parser.add_argument("--keep", action="store_true")
    parser.add_argument("--seconds", type=float, default=6.0)
    args = parser.parse_args()

    if args.browser == "chromium":
        browser = find_program(["chromium", "chromium-browser"])
        if not browser:
            skip("chromium is not installed (Debian: apt-get install chromium); no browser to "
                 "try the camera in")
    else:
        browser = find_program(["firefox-esr", "firefox"])
        if not browser:
            skip("firefox-esr is not installed; no browser to try the camera in")
    portal = find_program(["xdg-desktop-portal"], LIBEXEC)
    store = find_program(["xdg-permission-store"], LIBEXEC)
    if not portal or not store:
        skip("xdg-desktop-portal (with xdg-permission-store) is not installed; the browser "
             "reaches PipeWire cameras only through its Camera portal")
    for program in ["dbus-daemon", "dbus-send", "pipewire", "wireplumber", "pw-dump", "ffmpeg"]:
        if not shutil.which(program):
            skip(program + " is not installed")
    # The stand-in access dialog runs on this interpreter.
    if importlib.util.find_spec("dbus") is None or importlib.util.find_spec("gi") is None:
        skip(sys.executable + " lacks the D-Bus or GLib modules (Debian: python3-dbus, "
             "python3-gi) that the stand-in access dialog needs")
    if not os.environ.get("DISPLAY"):
        fail("no DISPLAY: the program needs an X server (run under xvfb-run, as CTest does)")
    if not os.access(args.program, os.X_OK):
        fail("no program at " + args.program)

    # A test ended from outside (CTest's time limit, Ctrl+C) still ends what it started.
    for number in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
        signal.signal(number, lambda number, frame: sys.exit(128 + number))
    scratch = tempfile.mkdtemp(prefix="vh-browser-camera.",
                               dir=os.environ.get("VH_TEST_SCRATCH") or None)
    session = Session(scratch)
    try:
        figures = run(args, session, browser, portal, store)
        with open(os.path.join(scratch, "figures.json"), "w") as f:
            json.dump(figures, f, indent=1)
    finally:
        session.stop_all()
        if args.keep:
            print("kept " + scratch)
        else:
            shutil.rmtree(scratch, ignore_errors=True)


def run(args, session, browser, portal, store):
    started = time.monotonic()
    session.start_bus()
    session.spawn("pipewire", ["pipewire"])
    if not wait_for(lambda: os.path.exists(os.path.join(session.runtime, "pipewire-0")), 10):
        fail("PipeWire did not start:\n" + session.log_text("pipewire"))
    session.spawn("wireplumber", ["wireplumber"])

    # The portal's back ends: the stand-in access dialog, named by a .portal file that only
    # this "desktop" uses. xdg-desktop-portal 1.16 reads the files in $XDG_DESKTOP_PORTAL_DIR
    # and takes the one whose UseIn names a desktop of $XDG_CURRENT_DESKTOP.
    portals = os.path.join(session.scratch, "portals")
    os.makedirs(portals)
    with open(os.path.join(portals, "vhtest.portal"), "w") as f:
        f.write("[portal]\nDBusName=org.freedesktop.impl.portal.desktop.vhtest\n"
                "Interfaces=org.freedesktop.impl.portal.Access;\nUseIn=vhtest\n")
    # The real permission store keeps what the access dialog answered, in $XDG_DATA_HOME.
    session.spawn("permission-store", [store, "--replace"])
    record = os.path.join(session.scratch, "access.record")
    session.spawn("access-portal", [sys.executable,
                                    os.path.join(SUPPORT, "fake_access_portal.py"),
                                    "--record", record])
    for name in ["org.freedesktop.impl.portal.PermissionStore",
                 "org.freedesktop.impl.portal.desktop.vhtest"]:
        if not wait_for(lambda: session.has_name(name), 10):
            fail(name + " did not come up:\n" + session.log_text("permission-store") +
                 session.log_text("access-portal"))
    portal_env = dict(session.env, XDG_DESKTOP_PORTAL_DIR=portals, XDG_CURRENT_DESKTOP="vhtest")
    session.spawn("portal", [portal, "--verbose"], env=portal_env)
    if not wait_for(lambda: session.has_name("org.freedesktop.portal.Desktop"), 10):
        fail("xdg-desktop-portal did not come up:\n" + session.log_text("portal"))
    portal_version = subprocess.run([portal, "--version"], capture_output=True,
                                    text=True).stdout.strip()

    # The program, on a file camera playing the clip, at the output size, the camera running.
    clip = os.path.join(session.scratch, "patch-clip.mkv")
    make_clip(clip, shutil.which("ffmpeg"))
    config = os.path.join(session.home, ".config", "VantorelleBanlv", "Config")
    os.makedirs(config)
    with open(os.path.join(config, "config.ini"), "w") as f:
        f.write(f"[Caputure]\nCapName=File camera ({os.path.basename(clip)})\n"
                f"CapOutWidth={WIDTH}.000000\nCapOutHeight={HEIGHT}.000000\n"
                "[Version]\nversion=1.140000\n")
    # The developer scene starts the camera (with its effects) without a click.
    program_env = dict(session.env, VH_CAMERA_FILE=clip, VH_SCENE="full",
                       QT_QPA_PLATFORM="xcb", SDL_AUDIODRIVER="dummy",
                       VH_SHM_PREFIX=session.shm_prefix)
    program = session.spawn("program", [os.path.abspath(args.program)], env=program_env)
    node = wait_for(lambda: find_node(session), 30)
    if program.poll() is not None:
        fail(f"the program ended (status {program.returncode}):\n" + session.log_text("program"))
    if not node:
        fail("the program's PipeWire node did not appear:\n" + session.log_text("program"))
    params = ((node.get("info") or {}).get("params") or {}).get("EnumFormat") or []
    print(f"node {node['id']} \"{NODE_NAME}\" offers {len(params)} formats:", flush=True)
    for param in params:
        print("  " + json.dumps(param, ensure_ascii=False), flush=True)
    advertised = None
    for param in params:
        rate = param.get("framerate")
        if isinstance(rate, dict) and "num" in rate:
            advertised = rate["num"] / rate["denom"]
            break

    # The camera runs once the program's own picture moves above a patch that stays one
    # colour; that colour is the reference.
    def camera_running():
        shots = []
        for _ in range(3):
            shots.append(feed_patch(session.shm_prefix))
            time.sleep(0.2)
        if not all(shots) or len({shot[2] for shot in shots}) < 3:
            return None
        steady = all(abs(a - b) <= 2 for shot in shots for a, b in zip(shot[0], shots[0][0]))
        return shots[-1] if steady and shots[-1][1] <= TOLERANCE else None
    reference = wait_for(camera_running, 40)
    if not reference:
        fail("the program's camera did not start (its picture does not move):\n" +
             session.log_text("program"))
    reference_colour, reference_spread = reference[0], reference[1]
    print(f"the program's own picture: patch {reference_colour} (spread {reference_spread})",
          flush=True)

    # The page, from a web server on this machine only.
    Results.page = os.path.join(HERE, "camera_page.html")
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Results)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    query = urllib.parse.urlencode({
        "name": NODE_NAME, "width": WIDTH, "height": HEIGHT, "frames": 80,
        "seconds": args.seconds, "patch": ",".join(map(str, PATCH))})
    url = f"http://127.0.0.1:{server.server_address[1]}/camera_page.html?{query}"
    version = subprocess.run([browser, "--version"], capture_output=True, text=True,
                             env=session.env).stdout.strip()
    print(f"{version}; {portal_version}", flush=True)
    # A browser that ends before the page answered (Firefox ESR 153's main process crashed so
    # once in about ten runs here, before the page listed the cameras) is started once more,
    # on a fresh profile, and says so.
    for attempt in (1, 2):
        profile = os.path.join(session.scratch, f"profile-{attempt}")
        name = "browser" if attempt == 1 else "browser-again"
        process = session.spawn(name, browser_command(args.browser, browser, profile, url,
                                                      session))
        deadline = time.monotonic() + 60
        while not Results.arrived.wait(0.5) and process.poll() is None and \
                time.monotonic() < deadline:
            pass
        if Results.arrived.is_set():
            break
        server.shutdown()
        if process.poll() is None or attempt == 2:
            fail("the page posted no result within 60 s; browser log:\n" +
                 session.log_text(name, 8000) + "\nportal log:\n" + session.log_text("portal"))
        print(f"the browser ended (status {process.returncode}) before the page answered:\n" +
              session.log_text(name, 2000) + "\nit is started once more", flush=True)
        server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Results)
        threading.Thread(target=server.serve_forever, daemon=True).start()
        url = f"http://127.0.0.1:{server.server_address[1]}/camera_page.html?{query}"
    server.shutdown()
    result = Results.result
    shown = {key: value for key, value in result.items() if key != "times"}
    print("page result: " + json.dumps(shown, ensure_ascii=False), flush=True)

    times = result.get("times") or []
    mean_rate = rate_between(times, 0, len(times) - 1)
    # Of the stretches of WINDOW_MS (each from one frame on), the one closest to the
    # advertised rate.
    window_rate = 0.0
    for first in range(len(times)):
        last = max((i for i in range(first, len(times)) if times[i] - times[first] <= WINDOW_MS),
                   default=first)
        if times[last] - times[first] < WINDOW_MS * 0.9:
            break
        rate = rate_between(times, first, last)
        if advertised and abs(rate - advertised) < abs(window_rate - advertised):
            window_rate = rate
    figures = {
        "browser": version, "portal": portal_version, "cameras": result.get("cameras"),
        "listTries": result.get("listTries"),
        "reader": result.get("reader"), "frames": result.get("frames"),
        "changingFrames": result.get("changingFrames"), "meanRate": round(mean_rate, 2),
        "windowRate": round(window_rate, 2), "readSeconds": round((times[-1] - times[0]) / 1000, 2)
        if len(times) > 1 else 0, "advertisedRate": advertised,
        "sizes": result.get("frameSizes"),
        "trackSettings": result.get("settings"), "patchColour": result.get("patchColour"),
        "programPatchColour": reference_colour, "seconds": round(time.monotonic() - started, 1),
    }
    print("figures: " + json.dumps(figures, ensure_ascii=False), flush=True)

    problems = []
    size = f"{WIDTH}x{HEIGHT}"
    if not result.get("listed"):
        problems.append(f"the browser does not list \"{NODE_NAME}\" (cameras: "
                        f"{result.get('cameras')}; {result.get('error')})")
    elif not result.get("opened"):
        problems.append("the browser did not open the camera: " + str(result.get("error")))
    else:
        settings = result.get("settings") or {}
        if (settings.get("width"), settings.get("height")) != (WIDTH, HEIGHT):
            problems.append(f"the track is {settings.get('width')}x{settings.get('height')}, "
                            f"not {size}")
        if result.get("frameSizes") != [size]:
            problems.append(f"frames of {result.get('frameSizes')}, not {size}")
        if (result.get("changingFrames") or 0) < MIN_CHANGING_FRAMES:
            problems.append(f"{result.get('changingFrames')} changing frames, fewer than "
                            f"{MIN_CHANGING_FRAMES}")
        if advertised is None:
            problems.append("the node advertises no fixed rate")
        elif result.get("reader") == "MediaStreamTrackProcessor" and \
                abs(window_rate - advertised) > advertised * RATE_SLACK:
            problems.append(f"frames came at {window_rate:.1f} a second at best over "
                            f"{WINDOW_MS / 1000:g} s, the node advertises {advertised:g}")
        elif not advertised * MIN_SHOWN_SHARE <= window_rate <= advertised * (1 + RATE_SLACK):
            problems.append(f"the video element showed {window_rate:.1f} frames a second at "
                            f"best over {WINDOW_MS / 1000:g} s, the node advertises "
                            f"{advertised:g}")
        elif result.get("reader") == "MediaStreamTrackProcessor" and \
                mean_rate < advertised * MIN_MEAN_SHARE:
            problems.append(f"frames came at {mean_rate:.1f} a second on average, the node "
                            f"advertises {advertised:g}")
        if settings.get("frameRate") != advertised:
            problems.append(f"the track's rate is {settings.get('frameRate')}, the node "
                            f"advertises {advertised}")
        colour = result.get("patchColour") or [0, 0, 0]
        if any(abs(a - b) > TOLERANCE for a, b in zip(colour, reference_colour)):
            problems.append(f"the patch reads {colour} in the browser, {reference_colour} in "
                            "the program's own picture")
        if (result.get("patchSpread") or 0) > 2 * TOLERANCE:
            problems.append(f"the patch is not one colour in the browser (spread "
                            f"{result.get('patchSpread')})")
    if any(abs(a - b) > SCENE_SHIFT for a, b in zip(reference_colour, PATCH_RGB)) or \
            reference_spread > TOLERANCE:
        problems.append(f"the program's own picture has {reference_colour} (spread "
                        f"{reference_spread}) where the clip has {list(PATCH_RGB)}")
    if not os.path.exists(record):
        problems.append("the portal never asked the access dialog")
    if problems:
        fail("; ".join(problems) + "\nbrowser log (PipeWire lines):\n" +
             "\n".join(line for line in session.log_text(name, 200000).splitlines()
                       if "ipe" in line or "amera" in line or "ortal" in line)[-6000:])
    print("PASS", flush=True)
    return figures


if __name__ == "__main__":
    main()
