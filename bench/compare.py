#!/usr/bin/python3
"""Runs each benchmark beside its floor, interleaved, and prints medians and ratios.

    compare.py --build DIR [--rounds N] [--only WORD]

Started by bench/compare, which installs and builds first. Every figure is the median of
N rounds (default 11; logins 3) in which the program's run and the floor's run alternate.
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def ms_of(command, env=None, cwd=None):
    """The first number a command prints."""
    out = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd, check=True)
    return [float(x) for x in out.stdout.split()]


def wall_ms(command, env=None):
    start = time.monotonic()
    subprocess.run(command, capture_output=True, env=env, check=True)
    return (time.monotonic() - start) * 1000


class Table:
    def __init__(self):
        self.rows = []

    def add(self, name, ours, floor, unit="ms", goal=""):
        ours_median = statistics.median(ours)
        floor_median = statistics.median(floor)
        ratio = ours_median / floor_median if floor_median else float("nan")
        self.rows.append((name, ours_median, floor_median, ratio, unit, goal))
        print(f"  {name}: {ours_median:.1f} against {floor_median:.1f} {unit}", flush=True)

    def note(self, name, text):
        self.rows.append((name, None, None, None, "", text))
        print(f"  {name}: {text}", flush=True)

    def print(self):
        print()
        print("| pair | Pawpalio | floor | ratio | goal |")
        print("|---|---:|---:|---:|---|")
        for name, ours, floor, ratio, unit, goal in self.rows:
            if ours is None:
                print(f"| {name} | | | | {goal} |")
            else:
                print(f"| {name} | {ours:.1f} {unit} | {floor:.1f} {unit} | {ratio:.2f}× | {goal} |")


def interleave(rounds, ours, floor, prepare=None):
    a, b = [], []
    for _ in range(rounds):
        for run, into in ((ours, a), (floor, b)):
            if prepare:
                prepare()
            into.append(run())
    return a, b


def packages(args, table, work):
    tool = os.path.join(args.build, "bench", "bench_packages")
    small = os.path.join(work, "small", "emoticon")
    big = os.path.join(work, "big")
    subprocess.run([tool, "make", small, "200"], check=True)
    subprocess.run([tool, "make-big", big, "100"], check=True)
    a, b = interleave(args.rounds, lambda: ms_of([tool, "scan", small])[0],
                      lambda: ms_of([tool, "floor", small])[0])
    table.add("scan of 200 packages vs their directories and triggers", a, b, goal="≤ 1.5×")

    out = os.path.join(work, "out")

    def fresh():
        shutil.rmtree(out, ignore_errors=True)
        os.makedirs(out)

    def unzip_each(folder):
        def run():
            start = time.monotonic()
            for name in sorted(os.listdir(folder)):
                if name.endswith(".zip"):
                    subprocess.run(["unzip", "-o", "-q", os.path.join(folder, name), "-d",
                                    os.path.join(out, name)], check=True)
            return (time.monotonic() - start) * 1000
        return run

    for label, folder, rounds in (("200 small packages", small, args.rounds),
                                  ("one 100 MiB package", big, max(3, args.rounds // 2))):
        a, b = interleave(rounds, lambda: ms_of([tool, "unzip", folder, out])[0],
                          unzip_each(folder), fresh)
        table.add(f"UnzipAll vs unzip -o -q, {label}", a, b)
    return small


def stick(args, table):
    tool = os.path.join(args.build, "bench", "bench_stick_install")
    if not os.path.exists(tool):
        table.note("Memory Stick installation vs cp -r",
                   "cannot run yet: this build has no Memory Stick installation")
        return
    # It interleaves its own runs: the full installation and its writing step, each against
    # cp -r of the stick it wrote.
    out = subprocess.run([tool, str(args.rounds)], capture_output=True, text=True, check=True)
    figures = []
    for line in out.stdout.splitlines():
        try:
            figures.append(float(line.split()[-1]))
        except (IndexError, ValueError):
            pass  # a heading
    table.add("Memory Stick installation (ERS-7 samples) vs cp -r of its bytes", [figures[0]],
              [figures[1]])
    table.add("its writing step alone vs cp -r", [figures[3]], [figures[4]])


def chat(args, table):
    tool = os.path.join(args.build, "bench", "bench_chat_tick")
    a, b = interleave(args.rounds, lambda: ms_of([tool, "tick", "1000"])[0],
                      lambda: ms_of([tool, "floor", "1000"])[0])
    table.add("one tick delivering 1,000 messages vs bare QTextEdit inserts", a, b,
              goal="≤ 1.3×")
    memory = os.path.join(args.build, "bench", "bench_chat_memory")
    a, b = interleave(max(3, args.rounds // 3), lambda: ms_of([memory, "window", "100000"])[0],
                      lambda: ms_of([memory, "floor", "100000"])[0])
    table.add("a chat window's memory after 100,000 lines vs one given only what it shows", a, b,
              unit="MiB", goal="≤ 1.1×")


def robot(args, table):
    aibo = os.path.join(args.build, "tools", "pawpalio-aibo", "pawpalio-aibo")
    raw = os.path.join(args.build, "bench", "bench_raw_play")
    sim = subprocess.Popen([aibo, "sim", "--port", "0"], stdout=subprocess.PIPE, text=True)
    try:
        port = sim.stdout.readline().split()[-1]
        drain = subprocess.Popen(["cat"], stdin=sim.stdout, stdout=subprocess.DEVNULL)
        a, b = interleave(args.rounds,
                          lambda: wall_ms([aibo, "play", "3", "--address", "127.0.0.1",
                                           "--port", port]),
                          lambda: wall_ms([raw, "3", "127.0.0.1", port]))
        table.add("pawpalio-aibo play vs a raw socket (4 commands, 500 ms pause)", a, b,
                  goal="≤ raw + 8 ms")
    finally:
        sim.send_signal(signal.SIGINT)
        sim.wait()
        drain.wait()


def xvfb():
    for number in range(90, 120):
        if not os.path.exists(f"/tmp/.X{number}-lock"):
            display = f":{number}"
            server = subprocess.Popen(["Xvfb", display, "-screen", "0", "1024x768x24",
                                       "-nolisten", "tcp"], stderr=subprocess.DEVNULL)
            for _ in range(200):
                if subprocess.run(["xdpyinfo", "-display", display],
                                  capture_output=True).returncode == 0:
                    return server, display
                time.sleep(0.05)
            server.kill()
    sys.exit("compare: no Xvfb display could be started")


def startup(args, table, work, small):
    server, display = xvfb()
    try:
        first = os.path.join(args.build, "bench", "bench_first_window")
        bare = os.path.join(args.build, "bench", "bench_bare_dialog")
        program = os.path.join(args.build, "app", "pawpalio")
        empty = os.path.join(work, "empty")
        os.makedirs(empty, exist_ok=True)
        config = tempfile.mkdtemp(dir=work)
        env = dict(os.environ, DISPLAY=display, XDG_CONFIG_HOME=config,
                   XDG_CACHE_HOME=config, QT_QPA_PLATFORM="xcb")
        with_packages = os.path.dirname(small)

        def measure(command):
            def run():
                # A start that shows no window within its limit is tried once more.
                try:
                    return ms_of([first] + command, env=env)
                except subprocess.CalledProcessError:
                    return ms_of([first] + command, env=env)
            return run

        runs = {"none": [], "bare": [], "200": []}
        for _ in range(args.rounds):
            runs["none"].append(measure([program, "--data-dir", empty])())
            runs["bare"].append(measure([bare])())
            runs["200"].append(measure([program, "--data-dir", with_packages])())
        column = lambda name, i: [r[i] for r in runs[name]]
        table.add("start-up to the first mapped window vs a bare Qt dialog", column("none", 0),
                  column("bare", 0), goal="≤ 1.3×")
        table.add("resident memory vs a bare Qt dialog", [x / 1024 for x in column("none", 1)],
                  [x / 1024 for x in column("bare", 1)], unit="MiB", goal="≤ 1.3×")
        table.add("libraries loaded vs a bare Qt dialog", column("none", 2), column("bare", 2),
                  unit="")
        table.add("start-up with 200 packages vs none", column("200", 0), column("none", 0),
                  goal="≤ 1.3×")
    finally:
        server.terminate()
        server.wait()


def login(args, table, work):
    tool = os.path.join(args.build, "bench", "bench_login")
    rounds = max(3, args.rounds // 4)
    for items in (5000, 20000):
        cache = tempfile.mkdtemp(dir=work)
        env = dict(os.environ, XDG_CACHE_HOME=cache)
        firsts, seconds, floors = [], [], []
        for _ in range(rounds):
            first, second = ms_of([tool, "pawpalio", str(items)], env=env)
            firsts.append(first)
            seconds.append(second)
            floors.append(ms_of([tool, "slixmpp", str(items)], env=env)[0])
        label = f"{items:,}"
        table.add(f"login to a filled tree, {label} items, first login vs slixmpp", firsts,
                  floors)
        table.add(f"login to a filled tree, {label} items, second login vs slixmpp", seconds,
                  floors, goal="≤ 1 s at 20,000")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--rounds", type=int, default=11)
    parser.add_argument("--only", default="")
    args = parser.parse_args()
    args.build = os.path.abspath(args.build)
    table = Table()
    work = tempfile.mkdtemp(prefix="pawpalio-bench-")
    try:
        print("package scan and extraction")
        small = packages(args, table, work)
        steps = [("stick", lambda: stick(args, table)), ("chat", lambda: chat(args, table)),
                 ("robot", lambda: robot(args, table)),
                 ("start-up", lambda: startup(args, table, work, small)),
                 ("login", lambda: login(args, table, work))]
        for name, step in steps:
            if args.only and args.only not in name:
                continue
            print(name, flush=True)
            step()
    finally:
        shutil.rmtree(work, ignore_errors=True)
    table.print()


if __name__ == "__main__":
    main()
