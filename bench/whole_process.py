#!/usr/bin/env python3
"""Whole-process figures of `fakecall run --headless`, measured from outside the way a user
runs it (every default service started): CPU time of all threads as the OS accounts it,
per frame = (run of N frames - run of 1 frame) / (N - 1), frame time 1/60 s.

    bench/whole_process.py [--exe PATH] [--quick] [--json FILE]

Without --exe the release build's program is used. --quick runs only the 20,000-frame
figures (the 200,000-frame ones take a minute)."""
import argparse
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BENCH_CONTENT = os.path.join(ROOT, "bench", "content")
CONTENT = os.path.join(ROOT, "content")
DT = 1.0 / 60.0


def run(exe, args, repeat=3):
    """Best of `repeat` runs: (CPU seconds over all threads, peak resident KiB)."""
    best_cpu, best_rss = None, None
    for _ in range(repeat):
        proc = subprocess.Popen([exe, "run", "--headless", "--quiet", "--dt", repr(DT)] + args,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        _, status, usage = os.wait4(proc.pid, 0)
        err = proc.stderr.read().decode(errors="replace")
        proc.stderr.close()
        if status != 0:
            raise RuntimeError(f"{' '.join(args)} failed: {err}")
        cpu = usage.ru_utime + usage.ru_stime
        best_cpu = cpu if best_cpu is None else min(best_cpu, cpu)
        best_rss = usage.ru_maxrss if best_rss is None else min(best_rss, usage.ru_maxrss)
    return best_cpu, best_rss


def child_cpu(cmd):
    """CPU seconds (all threads) of one run of another program, as the OS accounts it."""
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    err = proc.stderr.read().decode(errors="replace")
    proc.stderr.close()
    if status != 0:
        raise RuntimeError(f"{' '.join(cmd)} failed: {err}")
    return usage.ru_utime + usage.ru_stime


def caller_without_video(folder):
    """The first bundled caller as a profile folder of its own, without its video."""
    src = os.path.join(CONTENT, "callers", "emma")
    dst = os.path.join(folder, "novideo")
    os.mkdir(dst)
    with open(os.path.join(src, "caller.json")) as f:
        doc = json.load(f)
    video = doc.pop("video", None)
    for name in os.listdir(src):
        if name not in ("caller.json", video):
            shutil.copyfile(os.path.join(src, name), os.path.join(dst, name))
    with open(os.path.join(dst, "caller.json"), "w") as f:
        json.dump(doc, f, indent=1)
    return dst


def video_over_ffmpeg(exe, call, seconds, repeat=3):
    """CPU of the answered call with its video over `seconds` against what
    `ffmpeg -threads 1` spends decoding the same seconds of that video (looped, as the call
    loops it); both as the difference of a long and a short run, so start-up costs cancel."""
    if not shutil.which("ffmpeg"):
        return None
    with open(os.path.join(CONTENT, "callers", "emma", "caller.json")) as f:
        video = os.path.join(CONTENT, "callers", "emma", json.load(f)["video"])
    settle = 30  # frames after the Accept at 0.1 s
    short, _ = run(exe, call + ["--frames", str(6 + settle)], repeat)
    long, _ = run(exe, call + ["--frames", str(6 + settle + int(seconds / DT))], repeat)

    def ffmpeg(t):
        return min(child_cpu(["ffmpeg", "-v", "error", "-nostdin", "-threads", "1", "-stream_loop", "-1", "-t", repr(t),
                              "-i", video, "-f", "null", "-"]) for _ in range(repeat))
    decode = ffmpeg(seconds + settle * DT) - ffmpeg(settle * DT)
    return (long - short) / decode if decode > 0 else None


def per_frame_us(exe, args, frames, repeat=3):
    one, _ = run(exe, args + ["--frames", "1"], repeat)
    many, rss = run(exe, args + ["--frames", str(frames)], repeat)
    return (many - one) / (frames - 1) * 1e6, rss / 1024.0


def script_file(folder, name, lines):
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def model_script(folder, seconds):
    """Three taps a second on the model's messages, each asking for a two-second delayed call."""
    lines = []
    t = 0.05
    i = 0
    while t < seconds:
        lines.append(f'at {t:.4f} tap "Canvas/Message{i % 3 + 1}"')
        t += 1.0 / 3.0
        i += 1
    return script_file(folder, "model.script", lines)


def syscalls_per_frame(exe, args, frames=(2000, 12000)):
    """Extra system calls (all threads) per additional frame, counted by strace; None without it."""
    if not shutil.which("strace"):
        return None
    counts = []
    for n in frames:
        with tempfile.NamedTemporaryFile("r", suffix=".txt") as out:
            subprocess.run(["strace", "-f", "-c", "-o", out.name, exe, "run", "--headless", "--quiet", "--dt", repr(DT),
                            "--frames", str(n)] + args, check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            text = open(out.name).read()
        m = re.search(r"^[-\s]*[\d.]+\s+[\d.]+\s+\d+\s+(\d+)\s+(\d+\s+)?total\s*$", text, re.M)
        counts.append(int(m.group(1)) if m else 0)
    return max(0.0, (counts[1] - counts[0]) / (frames[1] - frames[0]))


def measure(exe, quick=False):
    fig = {}
    sizes = [20000] if quick else [20000, 200000]
    with tempfile.TemporaryDirectory() as tmp:
        empty = ["--content", BENCH_CONTENT, "--scene", "empty"]
        longest = max(sizes) * DT + 10
        model = ["--content", BENCH_CONTENT, "--scene", "model", "--script", model_script(tmp, longest)]
        accept = script_file(tmp, "accept.script", ['at 0.1 tap "Canvas/Incoming/Accept"'])
        call = ["--content", CONTENT, "--scene", "call", "--script", accept]
        for n in sizes:
            k = f"{n // 1000}k"
            fig[f"empty scene, every service: us/frame ({k} frames)"], rss_empty = per_frame_us(exe, empty, n)
            fig[f"call-screen model: us/frame ({k} frames)"], rss_model = per_frame_us(exe, model, n)
            fig[f"bundled call after Accept: us/frame ({k} frames)"], rss_call = per_frame_us(exe, call, n)
            if n == sizes[0]:
                fig["empty scene: peak resident (MiB)"] = rss_empty
                fig["call-screen model: peak resident (MiB)"] = rss_model
                fig["bundled call after Accept: peak resident (MiB)"] = rss_call
        novideo = ["--content", CONTENT, "--scene", "call", "--caller", caller_without_video(tmp), "--script", accept]
        fig["answered call without the video: us/frame (20k frames)"], _ = per_frame_us(exe, novideo, 20000)
        _, rss300 = run(exe, call + ["--frames", "306"])
        fig["bundled call headless, 300 frames after Accept: peak resident (MiB)"] = rss300 / 1024.0
        ratio = video_over_ffmpeg(exe, call, 20.0 if quick else 60.0)
        if ratio is not None:
            fig["answered call with the video: CPU over ffmpeg -threads 1 decoding the same seconds"] = ratio
        sc = syscalls_per_frame(exe, empty)
        if sc is not None:
            fig["empty scene: system calls per idle frame"] = sc

        # Accept and restart, once every half second, against the same frames without them.
        cycles = 200
        lines = []
        for i in range(cycles):
            t = 0.2 + i * 0.5
            lines += [f'at {t:.3f} tap "Canvas/Incoming/Accept"', f'at {t + 0.2:.3f} tap "Canvas/Answered/Controls/End"',
                      f'at {t + 0.25:.3f} tap "Canvas/Ended/CallAgain"']
        restart = script_file(tmp, "restart.script", lines)
        frames = str(int((0.2 + cycles * 0.5) / DT) + 30)
        base, _ = run(exe, ["--content", CONTENT, "--scene", "call", "--script", accept, "--frames", frames])
        cyc, _ = run(exe, ["--content", CONTENT, "--scene", "call", "--script", restart, "--frames", frames])
        fig["accept-and-restart cycle (ms)"] = (cyc - base) / cycles * 1e3

        start, _ = run(exe, ["--frames", "1"], repeat=5)
        fig["startup to the first menu frame, whole run of 1 frame: CPU (ms)"] = start * 1e3
        hour, _ = run(exe, ["--ads", "offline", "--frames", str(int(3600 / DT))])
        fig["an hour of the menu offline: CPU (s)"] = hour

        # Captures: a run of the answered call with 20 captures against the same run without;
        # the camera permission granted, as a person in a call would have.
        shots = 20
        lines = ['at 0.1 tap "Canvas/Incoming/Accept"'] + [f"at {0.5 + i * 0.1:.2f} capture c{i}" for i in range(shots)]
        cap = script_file(tmp, "capture.script", lines)
        frames = str(int((0.5 + shots * 0.1) / DT) + 30)
        out = os.path.join(tmp, "shots")
        os.mkdir(out)
        granted = ["--content", CONTENT, "--scene", "call", "--permission", "grant", "--frames", frames]
        base, _ = run(exe, granted + ["--script", accept])
        with_caps, _ = run(exe, granted + ["--script", cap, "--capture", out, "--size", "540x960"])
        fig["540x960 capture, whole process: CPU (ms)"] = (with_caps - base) / shots * 1e3
    return fig


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--exe", default=os.path.join(ROOT, "build", "release", "src", "app", "fakecall"))
    ap.add_argument("--quick", action="store_true")
    ap.add_argument("--json")
    a = ap.parse_args()
    fig = measure(a.exe, a.quick)
    for k, v in fig.items():
        print(f"{k:<70} {v:12.3f}")
    if a.json:
        with open(a.json, "w") as f:
            json.dump(fig, f, indent=1, sort_keys=True)


if __name__ == "__main__":
    sys.exit(main())
