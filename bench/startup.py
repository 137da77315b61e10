#!/usr/bin/env python3
"""Times start-up: process start to the first paint of the window.

Runs, alternately and each in a fresh process, the real main window with
runtime discovery excluded (the settings point discovery at an empty folder),
with discovery included (automatic GMT 4 search; automatic GMT 5/6 search),
and a minimal Qt program that shows an empty QMainWindow with the same style.

usage: bench/startup.py BUILD_DIR [RUNS] [CPU]
CPU pins every process to that one CPU (the window's catalog worker then
shares it with the window's own thread).
"""
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time


def run(probe, mode, data):
    env = dict(os.environ, GMT_MAPSTEAD_DATA=data)
    env.setdefault("QT_QPA_PLATFORM", "offscreen")
    start = time.time_ns()
    out = subprocess.run([probe, mode], env=env, check=True, capture_output=True, text=True).stdout
    return (int(out.split()[-1]) - start) / 1e6


def settings(folder, values):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "workspace-settings.json"), "w") as f:
        json.dump(values, f)
    return folder


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    runs = int(sys.argv[2]) if len(sys.argv) > 2 else 15
    if len(sys.argv) > 3:
        os.sched_setaffinity(0, {int(sys.argv[3])})
    probe = os.path.join(build, "bench", "startup_probe")
    with tempfile.TemporaryDirectory() as tmp:
        empty_bin = os.path.join(tmp, "no-gmt-here")
        os.makedirs(empty_bin)
        project = os.path.join(tmp, "project")
        cases = {
            "minimal QMainWindow": ("minimal", settings(os.path.join(tmp, "m"), {})),
            "window, discovery excluded": ("window", settings(
                os.path.join(tmp, "x"), {"project": project, "bin_dir": empty_bin})),
            "window, GMT 4 auto-discovery": ("window", settings(
                os.path.join(tmp, "c"), {"project": project})),
            "window, GMT 5/6 auto-discovery": ("window", settings(
                os.path.join(tmp, "n"), {"project": project, "engine_family": "modern"})),
        }
        times = {name: [] for name in cases}
        for name, (mode, data) in cases.items():  # warm the file cache once
            run(probe, mode, data)
        for _ in range(runs):
            for name, (mode, data) in cases.items():
                times[name].append(run(probe, mode, data))
    # The two virtual CPUs of a cloud machine can differ by a third in speed
    # and a process lands on either, so medians mix both; the fastest run of
    # each case is where both programs met the same CPU.
    base = statistics.median(times["minimal QMainWindow"])
    fastest = min(times["minimal QMainWindow"])
    print(f"{'case':32} {'median ms':>10} {'x minimal':>10} {'min ms':>8} {'x minimal':>10}")
    for name, values in times.items():
        median = statistics.median(values)
        print(f"{name:32} {median:10.1f} {median / base:10.2f} {min(values):8.1f} {min(values) / fastest:10.2f}")


if __name__ == "__main__":
    main()
