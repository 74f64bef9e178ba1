#!/usr/bin/env python3
"""The whole program within its frame budget.

Starts the built program itself under a private Xvfb, on the camera that plays the face clip at
1280 x 720, with every effect on (VH_SCENE=full: high beauty, a colour filter, a prop, three
pendants, the scrolling subtitle, mirroring), the preview visible and the virtual camera writing
to a replayed loopback device (LD_PRELOAD of the loopback preload library). Reports the
process's CPU time per output frame, in all and per thread (by the threads' names), with the
file camera's decoder (vh-file-camera, a stand-in for the camera's own hardware) reported apart
and left out of the budget figure; its frame rate; and its memory.

Then, in the same run and on the same clip, the peer: FFmpeg's own filter graph doing the
non-face part of the work (decode, mirror, a colour curve, the same scrolling subtitle text,
three of our pendant pictures as overlays at their places, conversion to YUYV), run alone before
and after the program (the machine's speed drifts over minutes), and the ratio of our CPU per
frame (decoder left out) to the mean of the two.

    program_bench [--first SECONDS] [--total SECONDS] [--warmup SECONDS] [--long]
                  [--source-fps N]

The default is a short try (60 s); --long is the ten-minute run, which also prints the memory
growth from minute one to the end. --source-fps makes the file camera offer N frames a second
only (as webcams whose larger sizes come at one rate), so the source is faster than the 15 the
program asks for; with N >= 20 it shows whether the program holds its 20 frames a second.
"""
import argparse
import collections
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

TICKS = os.sysconf("SC_CLK_TCK")
BUDGET_MS = 12.5
RATE_GOAL = 20.0  # frames a second held when the source gives at least as many
DECODER_THREAD = "vh-file-camera"
# The developer scene's subtitle (the subtitle's default text) and the pendants it shows (kinds
# 0..2 at 1280 x 720: the first frame of each, at the pendants' default places).
SUBTITLE_TEXT = "欢迎来到我的直播间！"
PEER_PENDANTS = [("guajian/dianguanzhu_pendant/guanzhu300", 0, 0),
                 ("guajian/peibanni_pendant/300", 0, 420),
                 ("guajian/qiubaobao_pendant/300", 300, 420)]
PEER_FONT = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc"


def missing_effect_data(home):
    """The program's own warning when a face-effects file cannot be used, or None."""
    logs = os.path.join(home, ".config", "VantorelleHelper", "Log")
    try:
        names = os.listdir(logs)
    except OSError:
        return None
    for name in sorted(names):
        if not name.startswith("TorvaneLog_"):
            continue
        with open(os.path.join(logs, name), encoding="utf-8", errors="replace") as f:
            for line in f:
                if "资源文件缺失" in line:
                    return line.strip()
    return None


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / TICKS  # utime, stime


def thread_cpu(pid):
    """CPU seconds of each live thread: {tid: (name, seconds)}."""
    threads = {}
    try:
        tids = os.listdir(f"/proc/{pid}/task")
    except OSError:
        return threads
    for tid in tids:
        try:
            with open(f"/proc/{pid}/task/{tid}/stat") as f:
                head, tail = f.read().rsplit(")", 1)
        except OSError:
            continue  # ended between listing and reading
        name = head.split("(", 1)[1]
        fields = tail.split()
        threads[tid] = (name, (int(fields[11]) + int(fields[12])) / TICKS)
    return threads


def cpu_by_name(before, after):
    """CPU seconds spent between two thread samples, summed by thread name. A thread that ended
    in between is missing here; the process total still holds its time."""
    spent = collections.defaultdict(float)
    for tid, (name, seconds) in after.items():
        start = before.get(tid, (name, 0.0))[1]
        spent[name] += seconds - start
    return spent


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


def first_picture(folder):
    pictures = sorted(name for name in os.listdir(folder) if name.endswith(".png"))
    if not pictures:
        raise RuntimeError(f"no pendant picture in {folder}")
    return os.path.join(folder, pictures[0])


def run_to_end(command):
    """Runs a command to its end; returns its stderr."""
    process = subprocess.run(command, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                             stderr=subprocess.PIPE)
    err = process.stderr.decode(errors="replace")
    if process.returncode != 0:
        raise RuntimeError(f"{command[0]} failed: {err[-400:]}")
    return err


def ffmpeg_cpu_per_frame(command):
    """CPU milliseconds per output frame of one FFmpeg run, and its frame count."""
    before = os.times()
    err = run_to_end(command)
    after = os.times()
    cpu = (after.children_user - before.children_user) + (
        after.children_system - before.children_system)
    counts = re.findall(r"frame=\s*(\d+)", err)
    frames = int(counts[-1]) if counts else 0
    if frames == 0:
        raise RuntimeError("FFmpeg reported no frames")
    return cpu * 1000.0 / frames, frames


def peer_commands(args):
    """The peer graph on the same clip, and the clip's decoding alone."""
    pictures = [first_picture(os.path.join(args.data, folder))
                for folder, _, _ in PEER_PENDANTS]
    (_, x0, y0), (_, x1, y1), (_, x2, y2) = PEER_PENDANTS
    graph = (f"[0:v]hflip,curves=preset=vintage,drawtext=fontfile={PEER_FONT}:text='{SUBTITLE_TEXT}':"
             "fontsize=40:x=w-mod(t*120\\,w+tw):y=h-60[a];"
             f"[a][1:v]overlay={x0}:{y0}[b];[b][2:v]overlay={x1}:{y1}[c];"
             f"[c][3:v]overlay={x2}:{y2},format=yuyv422")
    loop = ["-stream_loop", str(args.peer_loops)]
    command = [args.ffmpeg, "-nostdin", "-hide_banner", *loop, "-i", args.clip]
    for picture in pictures:
        command += ["-i", picture]
    command += ["-filter_complex", graph, "-f", "rawvideo", "-y", "/dev/null"]
    decoding = [args.ffmpeg, "-nostdin", "-hide_banner", *loop, "-i", args.clip, "-f", "null",
                "-"]
    return command, decoding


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
    parser.add_argument("--data", required=True, help="the program's data folder (pendants)")
    parser.add_argument("--ffmpeg", default="ffmpeg", help="the peer's FFmpeg program")
    parser.add_argument("--peer-loops", type=int, default=5,
                        help="times the peer replays the clip after the first")
    parser.add_argument("--no-peer", action="store_true", help="leave the FFmpeg peer out")
    parser.add_argument("--warmup", type=float, default=8)
    parser.add_argument("--first", type=float, default=20, help="seconds to the first sample")
    parser.add_argument("--total", type=float, default=60, help="seconds to the last sample")
    parser.add_argument("--long", action="store_true",
                        help="the ten-minute run (--first 60 --total 600)")
    parser.add_argument("--perf", action="store_true", help="record a perf profile of the run")
    parser.add_argument("--keep", action="store_true", help="keep the scratch folder (log)")
    parser.add_argument("--source-fps", type=int, default=0,
                        help="the file camera's only rate (frames a second)")
    args = parser.parse_args()
    if args.long:
        args.first, args.total = 60.0, 600.0
    if not os.path.isfile(args.clip):
        sys.exit(f"face clip missing: {args.clip} (build target vh_face_clip)")

    # The machine's speed drifts over minutes, so the graph runs both before and after the
    # program, each time alone, and the ratio takes the mean of the two.
    graph_before = None
    if not args.no_peer:
        graph_command, decoding_command = peer_commands(args)
        graph_before, peer_frames = ffmpeg_cpu_per_frame(graph_command)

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
    if args.source_fps > 0:
        env["VH_CAMERA_FILE_FPS"] = str(args.source_fps)
    program = None
    perf = None
    try:
        for _ in range(100):
            if os.path.exists(f"/tmp/.X11-unix/X{display}"):
                break
            time.sleep(0.05)
        started = time.monotonic()
        program = subprocess.Popen([os.path.abspath(args.program)], env=env, cwd=scratch,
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
        threads0 = thread_cpu(program.pid)
        rss0 = rss_mib(program.pid)
        time.sleep(max(0.0, args.first - args.warmup))
        t1, c1, f1 = time.monotonic(), cpu_seconds(program.pid), frames_written(report)
        rss1 = rss_mib(program.pid)
        time.sleep(max(0.0, args.total - args.first))
        t2, c2, f2 = time.monotonic(), cpu_seconds(program.pid), frames_written(report)
        threads2 = thread_cpu(program.pid)
        rss2 = rss_mib(program.pid)
        if program.poll() is not None:
            sys.exit("the program ended during the run")
        missing = missing_effect_data(home)
        if missing:
            sys.exit("the face effects did not load, so these are not the figures of the whole "
                     f"work (a program copied away from its data folder?): {missing}")
        if perf:
            perf.send_signal(signal.SIGINT)
            perf.wait()
            print(f"perf profile: {scratch}/perf.data")

        frames = f2 - f0
        if frames < t2 - t0:
            sys.exit(f"only {frames} frames reached the virtual camera in {t2 - t0:.0f} s "
                     "(--keep keeps the program's log)")
        device = device_report(report)
        print(f"virtual camera: {device.get('width')}x{device.get('height')}, "
              f"{f2} frames written")
        print(f"measured {t2 - t0:.0f} s after warm-up: {frames} output frames")
        cpu_ms = (c2 - c0) * 1000.0 / frames
        spent = cpu_by_name(threads0, threads2)
        decoder_ms = spent.get(DECODER_THREAD, 0.0) * 1000.0 / frames
        ours_ms = cpu_ms - decoder_ms
        print("CPU per output frame by thread (ms):")
        for name, seconds in sorted(spent.items(), key=lambda item: -item[1]):
            if seconds * 1000.0 / frames >= 0.005:
                print(f"  {name:<18} {seconds * 1000.0 / frames:7.2f}"
                      f"{'   (camera stand-in, not in the budget)' if name == DECODER_THREAD else ''}")
        ended = (c2 - c0) - sum(spent.values())
        if ended * 1000.0 / frames >= 0.005:
            print(f"  {'(ended threads)':<18} {ended * 1000.0 / frames:7.2f}")
        print(f"CPU per output frame, whole process: {cpu_ms:.2f} ms")
        print(f"CPU per output frame, decoder left out: {ours_ms:.2f} ms (budget {BUDGET_MS} ms) "
              f"{'OK' if ours_ms <= BUDGET_MS else 'OVER'}")
        rate = frames / (t2 - t0)
        if args.source_fps >= RATE_GOAL:
            print(f"frame rate: {rate:.2f} fps from a {args.source_fps} fps source (goal: "
                  f"{RATE_GOAL:.0f} held) {'OK' if rate >= RATE_GOAL - 0.5 else 'UNDER'}")
        else:
            print(f"frame rate: {rate:.2f} fps")
        print(f"memory (RSS): {rss0:.1f} MiB at warm-up end, {rss1:.1f} MiB at "
              f"{args.first:.0f} s, {rss2:.1f} MiB at {args.total:.0f} s")
        if args.first >= 60 and args.total > args.first:
            growth = (rss2 - rss1) * 100.0 / rss1 if rss1 else 0.0
            print(f"memory growth {args.first:.0f} s -> {args.total:.0f} s: {growth:+.2f} % "
                  f"(goal < 1 %) {'OK' if growth < 1.0 else 'OVER'}")
        else:
            print("memory growth from minute one: run too short (--long)")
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
    if args.no_peer:
        return
    # After the program has ended, so the two do not share the cores.
    graph_after, peer_frames = ffmpeg_cpu_per_frame(graph_command)
    decode_ms, _ = ffmpeg_cpu_per_frame(decoding_command)
    graph_ms = (graph_before + graph_after) / 2.0
    print(f"FFmpeg peer graph on the same clip: {graph_ms:.2f} ms CPU per frame, the mean of "
          f"{graph_before:.2f} before and {graph_after:.2f} after ours ({peer_frames} frames; "
          f"its decoding alone {decode_ms:.2f} ms)")
    ratio = ours_ms / graph_ms
    print(f"ours (decoder left out) / the graph: {ratio:.2f} (goal <= 1.0) "
          f"{'OK' if ratio <= 1.0 else 'OVER'}")


if __name__ == "__main__":
    main()
