#!/usr/bin/env python3
"""Times the headless commands as whole processes, side by side in one run.

check: `gmt-mapstead check` of the sample script against `gmt-mapstead --help`
(the same binary's start-up floor), alternately, each in a fresh process.

render: `gmt-mapstead render` of a fresh copy of the sample to a PNG against a
shell script that runs the sample's own GMT commands directly in another
fresh copy, followed by one Ghostscript render with the preview's arguments.

usage: bench/headless.py BUILD_DIR [CHECK_RUNS] [RENDER_RUNS]
No display is used: DISPLAY, WAYLAND_DISPLAY and QT_QPA_PLATFORM are removed.
"""
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SAMPLE = os.path.join(HERE, "..", "resources", "demo_projects", "Oklahoma Gravity")
DPI = 110


def environment(data):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM")}
    env["GMT_MAPSTEAD_DATA"] = data
    return env


def timed(command, env, cwd=None):
    start = time.perf_counter_ns()
    subprocess.run(command, env=env, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return (time.perf_counter_ns() - start) / 1e6


def shell_script(folder):
    """The sample's commands as a POSIX shell script: its comment and echo-off
    lines dropped, every other line as written (they are valid sh)."""
    with open(os.path.join(SAMPLE, "gravity_map.bat"), encoding="utf-8") as f:
        lines = [line.rstrip("\r\n") for line in f]
    body = [l for l in lines if l.strip() and not l.lower().startswith(("rem", "@echo"))]
    path = os.path.join(folder, "direct.sh")
    with open(path, "w") as f:
        f.write("set -e\n" + "\n".join(body) + "\n")
        f.write(f"gs -dSAFER -dBATCH -dNOPAUSE -sDEVICE=pngalpha -r{DPI} -dEPSCrop -dFirstPage=1 "
                f"-dLastPage=1 -sOutputFile=direct.png grav.pdf >/dev/null\n")
    return path


def fresh_copy(tmp, name):
    target = os.path.join(tmp, name)
    shutil.rmtree(target, ignore_errors=True)
    shutil.copytree(SAMPLE, target)
    return target


def report(title, cases):
    names = list(cases)
    base = names[0]
    print(f"\n{title}")
    print(f"{'case':34} {'median ms':>10} {'min ms':>8} {'runs':>5}")
    for name in names:
        print(f"{name:34} {statistics.median(cases[name]):10.1f} {min(cases[name]):8.1f} {len(cases[name]):5d}")
    other = names[1]
    print(f"ratio {other} / {base}: median {statistics.median(cases[other]) / statistics.median(cases[base]):.2f}, "
          f"fastest {min(cases[other]) / min(cases[base]):.2f}")


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    check_runs = int(sys.argv[2]) if len(sys.argv) > 2 else 30
    render_runs = int(sys.argv[3]) if len(sys.argv) > 3 else 5
    binary = os.path.abspath(os.path.join(build, "gmt-mapstead"))
    script = os.path.join(SAMPLE, "gravity_map.bat")
    with tempfile.TemporaryDirectory() as tmp:
        env = environment(os.path.join(tmp, "data"))
        os.makedirs(os.path.join(tmp, "data"))

        check = {"gmt-mapstead --help": [], "gmt-mapstead check sample": []}
        timed([binary, "--help"], env)  # warm the file cache once
        timed([binary, "check", script], env)
        for _ in range(check_runs):
            check["gmt-mapstead --help"].append(timed([binary, "--help"], env))
            check["gmt-mapstead check sample"].append(timed([binary, "check", script], env))
        report("check (whole process)", check)

        render = {"shell script + gs": [], "gmt-mapstead render --png": []}
        for _ in range(render_runs):
            direct = fresh_copy(tmp, "direct")
            render["shell script + gs"].append(timed(["sh", shell_script(direct)], env, cwd=direct))
            assert os.path.getsize(os.path.join(direct, "direct.png")) > 0
            project = fresh_copy(tmp, "project")
            png = os.path.join(tmp, "render.png")
            render["gmt-mapstead render --png"].append(
                timed([binary, "render", project, "--png", png, "--dpi", str(DPI)], env))
            assert os.path.getsize(png) > 0
        report("render of the sample (whole process)", render)


if __name__ == "__main__":
    main()
