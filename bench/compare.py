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


def numbers_of(command, env=None, cwd=None):
    """The numbers a command prints."""
    out = subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd, check=True)
    return [float(x) for x in out.stdout.split()]


def wall_ms(command, env=None):
    start = time.monotonic()
    subprocess.run(command, capture_output=True, env=env, check=True)
    return (time.monotonic() - start) * 1000


class Table:
    """Rows of medians; a row may carry a second pair, the first paint beside the map."""

    def __init__(self):
        self.rows = []

    def add(self, name, ours, floor, unit="ms", goal="", paint=None):
        pair = lambda a, b: (statistics.median(a), statistics.median(b))
        row = {"name": name, "main": pair(ours, floor), "unit": unit, "goal": goal,
               "paint": pair(*paint) if paint else None}
        self.rows.append(row)
        text = f"  {name}: {row['main'][0]:.1f} against {row['main'][1]:.1f} {unit}"
        if paint:
            text += f"; first paint {row['paint'][0]:.1f} against {row['paint'][1]:.1f} ms"
        print(text, flush=True)

    def note(self, name, text):
        self.rows.append({"name": name, "main": None, "unit": "", "goal": text, "paint": None})
        print(f"  {name}: {text}", flush=True)

    @staticmethod
    def cells(pair, unit):
        if pair is None:
            return ["", "", ""]
        ours, floor = pair
        ratio = f"{ours / floor:.2f}×" if floor else ""
        shown = (lambda x: f"{x:.1f} {unit}") if unit else (lambda x: f"{x:.0f}")
        return [shown(ours), shown(floor), ratio]

    def print(self):
        print()
        print("| pair | Pawpalio | floor | ratio | first paint | floor | ratio | goal |")
        print("|---|---:|---:|---:|---:|---:|---:|---|")
        for row in self.rows:
            cells = ([row["name"]] + self.cells(row["main"], row["unit"]) +
                     self.cells(row["paint"], "ms") + [row["goal"]])
            print("| " + " | ".join(cells) + " |")


def interleave(rounds, runs, prepare=None):
    """Each round runs every one of `runs` once, in turn; their results, run by run."""
    results = [[] for _ in runs]
    for _ in range(rounds):
        for run, into in zip(runs, results):
            if prepare:
                prepare()
            into.append(run())
    return results


def make_packages(args, folder, count):
    tool = os.path.join(args.build, "bench", "bench_packages")
    subprocess.run([tool, "make", folder, str(count)], check=True)


def packages(args, table, work):
    tool = os.path.join(args.build, "bench", "bench_packages")
    # A data folder of 200 packages beside the shipped images and default actions, so that
    # the Memory Stick rows compose the same packages.
    data = os.path.join(work, "small")
    small = os.path.join(data, "emoticon")
    make_packages(args, small, 200)
    shipped = os.path.join(args.build, "data")
    shutil.copytree(os.path.join(shipped, "images"), os.path.join(data, "images"))
    shutil.copy(os.path.join(shipped, "onboardactions.zip"), data)
    big = os.path.join(work, "big")
    subprocess.run([tool, "make-big", big, "100"], check=True)
    a, b = interleave(args.rounds, [lambda: numbers_of([tool, "scan", small])[0],
                                    lambda: numbers_of([tool, "floor", small])[0]])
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
        ours, unzip, alone = interleave(
            rounds, [lambda: numbers_of([tool, "unzip", folder, out])[0], unzip_each(folder),
                     lambda: numbers_of([tool, "extract", folder, out])[0]], fresh)
        table.add(f"UnzipAll vs unzip -o -q, a process per package, {label}", ours, unzip)
        table.add(f"UnzipAll vs libarchive alone in one process, {label}", ours, alone)
    return data


def stick(args, table, data):
    tool = os.path.join(args.build, "bench", "bench_stick_install")
    if not os.path.exists(tool):
        table.note("Memory Stick installation vs cp -r",
                   "cannot run yet: this build has no Memory Stick installation")
        return
    # It interleaves its own runs: the full installation and its writing step, each against
    # cp -r of the stick it wrote.
    out = subprocess.run([tool, str(args.rounds), data], capture_output=True, text=True,
                         check=True, cwd=data)
    figures = []
    for line in out.stdout.splitlines():
        try:
            figures.append(float(line.split()[-1]))
        except (IndexError, ValueError):
            pass  # a heading
    table.add("Memory Stick installation, 200 packages for the ERS-7 (composition included) "
              "vs cp -r of its bytes", [figures[0]], [figures[1]])
    table.add("its writing step alone vs cp -r", [figures[3]], [figures[4]])


def chat(args, table):
    tool = os.path.join(args.build, "bench", "bench_chat_tick")
    a, b = interleave(args.rounds, [lambda: numbers_of([tool, "tick", "1000"])[0],
                                    lambda: numbers_of([tool, "floor", "1000"])[0]])
    table.add("one tick delivering 1,000 messages vs bare QTextEdit inserts", a, b,
              goal="≤ 1.3×")
    memory = os.path.join(args.build, "bench", "bench_chat_memory")
    a, b = interleave(max(3, args.rounds // 3),
                      [lambda: numbers_of([memory, "window", "100000"])[0],
                       lambda: numbers_of([memory, "floor", "100000"])[0]])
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
                          [lambda: wall_ms([aibo, "play", "3", "--address", "127.0.0.1",
                                            "--port", port]),
                           lambda: wall_ms([raw, "3", "127.0.0.1", port])])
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
    folders = {"200": small}
    for count in (2000, 10000):
        folders[f"{count:,}"] = os.path.join(work, f"packages{count}")
        make_packages(args, os.path.join(folders[f"{count:,}"], "emoticon"), count)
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

        def measure(command, settle):
            def run():
                # Memory is read after 3 s; the runs with packages are only timed.
                line = [first, "--settle", str(settle)] + command
                # A start that shows no window within its limit is tried once more.
                try:
                    return numbers_of(line, env=env)
                except subprocess.CalledProcessError:
                    return numbers_of(line, env=env)
            return run

        names = ["none", "bare"] + list(folders)
        runs = [measure([program, "--data-dir", empty], 3000), measure([bare], 3000)]
        runs += [measure([program, "--data-dir", folders[n]], 0) for n in folders]
        results = dict(zip(names, interleave(args.rounds, runs)))
        column = lambda name, i: [r[i] for r in results[name]]
        mib = lambda name, i: [x / 1024 for x in column(name, i)]
        table.add("start-up to the first mapped window vs a bare Qt dialog", column("none", 0),
                  column("bare", 0), goal="≤ 1.3×",
                  paint=(column("none", 1), column("bare", 1)))
        table.add("resident memory (RSS) after 3 s vs a bare Qt dialog", mib("none", 2),
                  mib("bare", 2), unit="MiB")
        table.add("proportional memory (PSS) after 3 s vs a bare Qt dialog", mib("none", 3),
                  mib("bare", 3), unit="MiB", goal="≤ 1.3×")
        table.add("libraries loaded vs a bare Qt dialog", column("none", 4), column("bare", 4),
                  unit="")
        for name in folders:
            table.add(f"start-up with {name} packages vs none", column(name, 0),
                      column("none", 0), goal="first paint ≤ 1.3×",
                      paint=(column(name, 1), column("none", 1)))
    finally:
        server.terminate()
        server.wait()


def login(args, table, work):
    tool = os.path.join(args.build, "bench", "bench_login")
    rounds = max(3, args.rounds // 4)
    for items in (5000, 20000, 50000):
        cache = tempfile.mkdtemp(dir=work)
        env = dict(os.environ, XDG_CACHE_HOME=cache)
        ours, floor = interleave(rounds, [lambda: numbers_of([tool, "pawpalio", str(items)],
                                                             env=env),
                                          lambda: numbers_of([tool, "slixmpp", str(items)],
                                                             env=env)])
        label = f"{items:,}"
        goal = "≤ 1.3×" if items >= 20000 else ""
        table.add(f"login to a filled tree, {label} items, first login vs slixmpp",
                  [r[0] for r in ours], [r[0] for r in floor])
        table.add(f"login to a filled tree, {label} items, second login vs slixmpp "
                  "reconnecting with its kept roster version", [r[1] for r in ours],
                  [r[1] for r in floor], goal=goal)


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
        data = packages(args, table, work)
        steps = [("stick", lambda: stick(args, table, data)), ("chat", lambda: chat(args, table)),
                 ("robot", lambda: robot(args, table)),
                 ("start-up", lambda: startup(args, table, work, data)),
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
