#!/usr/bin/env python3
"""The whole program within its frame budget.

Starts the built program itself under a private Xvfb, on the camera that plays the face clip at
1280 x 720, with every effect on (VH_SCENE=full: high beauty, a colour filter, a prop, three
pendants, the scrolling subtitle, mirroring), the preview visible and the virtual camera writing
to a replayed loopback device (LD_PRELOAD of the loopback preload library). Reports the
process's CPU time per output frame, its frame rate, and its memory after the first and at the
last sample.

    program_bench [--first SECONDS] [--total SECONDS] [--warmup SECONDS]

Defaults are a short try (20 s and 60 s); the long form is --first 60 --total 600.
"""
import argparse
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
BUDGET_MS = 12.5


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024.0
    return 0.0


def device_report(path):
    values = {}
    try:
        with open(path) as f:
            for line in f:
                key, value = line.split()
                values[key] = int(value)
    except (OSError, ValueError):
        pass
    return values


def frames_written(path):
    return device_report(path).get("frames", 0)


def free_display():
    for number in range(90, 200):
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(
                f"/tmp/.X{number}-lock"):
            return number
    raise RuntimeError("no free X display number")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--preload", required=True)
    parser.add_argument("--machine", required=True)
    parser.add_argument("--clip", required=True)
    parser.add_argument("--warmup", type=float, default=8)
    parser.add_argument("--first", type=float, default=20, help="seconds to the first sample")
    parser.add_argument("--total", type=float, default=60, help="seconds to the last sample")
    parser.add_argument("--perf", action="store_true", help="record a perf profile of the run")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (log)")
    args = parser.parse_args()
    if not os.path.isfile(args.clip):
        sys.exit(f"face clip missing: {args.clip} (build target vh_face_clip)")

    scratch = tempfile.mkdtemp(prefix="vh-program-bench.")
    home = os.path.join(scratch, "home")
    config = os.path.join(home, ".config", "VantorelleBanlv", "Config")
    os.makedirs(config)
    camera = f"File camera ({os.path.basename(args.clip)})"
    with open(os.path.join(config, "config.ini"), "w") as f:
        f.write(f"[Caputure]\nCapName={camera}\nCapOutWidth=1280.000000\n"
                "CapOutHeight=720.000000\n[Version]\nversion=1.140000\n")
    report = os.path.join(scratch, "loopback.report")

    display = free_display()
    xvfb = subprocess.Popen(["Xvfb", f":{display}", "-screen", "0", "1600x1000x24", "-nolisten",
                             "tcp"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    env = dict(os.environ)
    for key in list(env):
        if key.startswith("XDG_") or key == "LD_PRELOAD":
            del env[key]
    runtime = os.path.join(scratch, "run")
    os.makedirs(runtime, mode=0o700)
    env.update({
        "DISPLAY": f":{display}", "HOME": home, "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_RUNTIME_DIR": runtime, "QT_QPA_PLATFORM": "xcb", "SDL_AUDIODRIVER": "dummy",
        "VH_SHM_PREFIX": f"vhbench{os.getpid()}_", "VH_CAMERA_FILE": os.path.abspath(args.clip),
        "VH_SCENE": "full", "LD_PRELOAD": os.path.abspath(args.preload),
        "VH_LOOPBACK_MACHINE": os.path.abspath(args.machine), "VH_LOOPBACK_REPORT": report,
    })
    program = None
    perf = None
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.05)
        started = time.monotonic()
        program = subprocess.Popen([args.program], env=env, cwd=scratch,
                                   stdout=open(os.path.join(scratch, "program.out"), "w"),
                                   stderr=subprocess.STDOUT)
        # Frames reach the device once the camera runs.
        while frames_written(report) < 50:
            if program.poll() is not None:
                sys.exit(f"the program ended (status {program.returncode}); see "
                         f"{scratch}/program.out")
            if time.monotonic() - started > 60:
                sys.exit("no frames reached the virtual camera within 60 s")
            time.sleep(0.1)
        print(f"camera frames flowing after {time.monotonic() - started:.1f} s")
        time.sleep(args.warmup)
        if args.perf:
            perf = subprocess.Popen(["perf", "record", "-g", "-F", "499", "-p", str(program.pid),
                                     "-o", os.path.join(scratch, "perf.data")],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

        t0, c0, f0 = time.monotonic(), cpu_seconds(program.pid), frames_written(report)
        rss0 = rss_mib(program.pid)
        time.sleep(max(0.0, args.first - args.warmup))
        t1, c1, f1 = time.monotonic(), cpu_seconds(program.pid), frames_written(report)
        rss1 = rss_mib(program.pid)
        time.sleep(max(0.0, args.total - args.first))
        t2, c2, f2 = time.monotonic(), cpu_seconds(program.pid), frames_written(report)
        rss2 = rss_mib(program.pid)
        if program.poll() is not None:
            sys.exit("the program ended during the run")
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait()
            print(f"perf profile: {scratch}/perf.data")

        frames = max(1, f2 - f0)
        device = device_report(report)
        print(f"virtual camera: {device.get('width')}x{device.get('height')}, "
              f"{f2} frames written")
        print(f"measured {t2 - t0:.0f} s after warm-up: {frames} output frames")
        cpu_ms = (c2 - c0) * 1000.0 / frames
        print(f"CPU per output frame: {cpu_ms:.2f} ms (budget {BUDGET_MS} ms) "
              f"{'OK' if cpu_ms <= BUDGET_MS else 'OVER'}")
        print(f"frame rate: {frames / (t2 - t0):.2f} fps")
        print(f"memory (RSS): {rss0:.1f} MiB at warm-up end, {rss1:.1f} MiB at "
              f"{args.first:.0f} s, {rss2:.1f} MiB at {args.total:.0f} s")
        growth = (rss2 - rss1) * 100.0 / rss1 if rss1 else 0.0
        print(f"memory growth {args.first:.0f} s -> {args.total:.0f} s: {growth:+.2f} % "
              f"(goal < 1 %) {'OK' if growth < 1.0 else 'OVER'}")
    finally:
        if program and program.poll() is None:
            program.send_signal(signal.SIGTERM)
            try:
                program.wait(30)
            except subprocess.TimeoutExpired:
                program.kill()
        xvfb.terminate()
        xvfb.wait()
        if args.perf or args.keep:
            print(f"scratch folder kept: {scratch}")
        else:
            shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()
