#!/usr/bin/env python3
"""Cost of the running program at rest and per check, beside a bare Qt window.

Starts the real program under an X server (Xvfb on DISPLAY, started here when
none answers) on generated databases, each run in its own directory and
settings file, all side by side in the same run:
  empty        a database with no system
  rest-1000    1000 PING systems, none due
  rest-32767   32767 PING systems, none due
  due-1000     1000 PING systems on 127.0.0.1, all due every minute
  floor        a bare Qt window with a 1000-row grid (bench/telemond-floor)
  floor-beat   the same with a picture and a clock text changed every 900 ms
  floor-check  floor-beat showing one check per two ticks (row selected and
               scrolled to, caption, new row texts): the floor of showing a check
After a warm-up it reads each process's CPU time (the scheduler's nanoseconds
of the threads alive; clock ticks are too coarse for one check), threads, context switches
and memory from /proc (threads: at the end and the most seen; context
switches: of the main thread), waits a fixed window, reads them again and prints a
table. Checks are counted from the LastCheck times the program stored in the
window; CPU per check is the due run's CPU above rest-1000's, per check; the
floor per check is floor-check's CPU above floor-beat's, per shown check.

usage: bench/rest_cost.py [--build build] [--program PATH] [--window 300] [--warmup 70]
                          [--display :16]
Needs root (or ping_group_range) for the echoes; sends them to 127.0.0.1 only.
"""
import argparse
import datetime as dt
import os
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

HZ = os.sysconf("SC_CLK_TCK")


def make_db(mkdb, path, systems, due):
    subprocess.run([mkdb, path], check=True, stdout=subprocess.DEVNULL)
    if not systems:
        return
    now = dt.datetime.now().replace(microsecond=0)
    if due:
        last, period, nxt = now - dt.timedelta(minutes=5), 1, now - dt.timedelta(minutes=1)
    else:
        last, period, nxt = now, 30000, now + dt.timedelta(days=20)
    fmt = "%Y-%m-%d %H:%M:%S"
    con = sqlite3.connect(path)
    con.executemany(
        "INSERT INTO tblEntity (EntityName, CheckType, CheckData, IsDisabled, CurrentState, LastState,"
        " LastCheck, NextCheck, Hourly, Daily, Periodically, PeriodTime, Anytime, TheseHours, DependID,"
        " NotifyID, NotifyOverride, AutoDisableCount, BeenDown)"
        " VALUES (?, 0, '127.0.0.1', 0, 'Up', 'Up', ?, ?, 0, 0, 1, ?, 1, 0, 0, 0, 0, 0, 0)",
        [(f"System {i + 1}", last.strftime(fmt), nxt.strftime(fmt), period) for i in range(systems)])
    con.commit()
    con.close()


def write_settings(config_home, db):
    os.makedirs(os.path.join(config_home, "Telemond"), exist_ok=True)
    with open(os.path.join(config_home, "Telemond", "Telemond.ini"), "w") as f:
        f.write("[Telemond]\n")
        f.write(f"Settings\\DatabaseName={db}\nSettings\\FirstRun=False\nSettings\\LogEnabled=False\n")
        f.write("\n[Telemond%201.0]\nSettings\\Converted=True\n")


def sample(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    cpu = (int(fields[11]) + int(fields[12])) / HZ  # utime + stime, exited threads included
    # The same in nanoseconds from the scheduler, for the threads alive now:
    # clock ticks (10 ms) are too coarse for the cost of one check.
    run_ns = 0
    for task in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{task}/schedstat") as f:
                run_ns += int(f.read().split()[0])
        except (OSError, ValueError, IndexError):
            pass
    threads = int(fields[17])
    ctx = 0  # of the main thread: other threads come and go
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(("voluntary_ctxt_switches", "nonvoluntary_ctxt_switches")):
                ctx += int(line.split()[1])
    rss = pss = 0
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                rss = int(line.split()[1])
    try:
        with open(f"/proc/{pid}/smaps_rollup") as f:
            for line in f:
                if line.startswith("Pss:"):
                    pss = int(line.split()[1])
    except OSError:
        pass
    return {"cpu": cpu, "ns": run_ns, "threads": threads, "ctx": ctx, "rss": rss / 1024, "pss": pss / 1024}


def checks_between(db, t0, t1):
    fmt = "%Y-%m-%d %H:%M:%S"
    con = sqlite3.connect(f"file:{db}?mode=ro", uri=True)
    n = con.execute("SELECT count(*) FROM tblEntity WHERE LastCheck >= ? AND LastCheck <= ?",
                    (t0.strftime(fmt), t1.strftime(fmt))).fetchone()[0]
    con.close()
    return n


def ensure_display(display):
    env = dict(os.environ, DISPLAY=display)
    if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0:
        return None
    xvfb = subprocess.Popen(["Xvfb", display, "-screen", "0", "1280x1024x24", "-nolisten", "tcp"],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    for _ in range(50):
        time.sleep(0.1)
        if subprocess.run(["xdpyinfo"], env=env, stdout=subprocess.DEVNULL,
                          stderr=subprocess.DEVNULL).returncode == 0:
            return xvfb
    xvfb.terminate()
    sys.exit(f"no X server on {display}")


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--build", default="build")
    ap.add_argument("--window", type=float, default=300)
    ap.add_argument("--warmup", type=float, default=70)  # the clock lays out its texts in the first minute
    ap.add_argument("--display", default=":16")
    ap.add_argument("--program", help="the program to measure (default: BUILD/telemond)")
    args = ap.parse_args()
    program = os.path.abspath(args.program or os.path.join(args.build, "telemond"))
    mkdb = os.path.abspath(os.path.join(args.build, "tools", "telemond-mkdb"))
    floor = os.path.abspath(os.path.join(args.build, "bench", "telemond-floor"))

    xvfb = ensure_display(args.display)
    work = tempfile.mkdtemp(prefix="telemond-rest-")
    runs = [("empty", 0, False), ("rest-1000", 1000, False), ("rest-32767", 32767, False),
            ("due-1000", 1000, True), ("floor", None, None), ("floor-beat", None, "--beat"),
            ("floor-check", None, "--check")]
    procs = {}
    try:
        for name, systems, due in runs:
            d = os.path.join(work, name)
            os.makedirs(d)
            env = dict(os.environ, DISPLAY=args.display, XDG_CONFIG_HOME=os.path.join(d, "config"),
                       QT_QPA_PLATFORM="xcb")
            if systems is None:
                cmd = [floor, "1000"] + ([due] if due else [])
            else:
                db = os.path.join(d, "KelmDB.MDB")
                make_db(mkdb, db, systems, due)
                write_settings(env["XDG_CONFIG_HOME"], db)
                cmd = [program]
            procs[name] = subprocess.Popen(cmd, cwd=d, env=env, stdout=subprocess.DEVNULL,
                                           stderr=subprocess.DEVNULL)
        time.sleep(args.warmup)
        before = {n: sample(p.pid) for n, p in procs.items()}
        t0 = dt.datetime.now().replace(microsecond=0) + dt.timedelta(seconds=1)
        most = {n: s["threads"] for n, s in before.items()}
        end = time.monotonic() + args.window
        while time.monotonic() < end:
            time.sleep(min(1.0, max(0.0, end - time.monotonic())))
            for n, p in procs.items():
                most[n] = max(most[n], sample(p.pid)["threads"])
        after = {n: sample(p.pid) for n, p in procs.items()}
        t1 = dt.datetime.now().replace(microsecond=0) - dt.timedelta(seconds=1)
        checks = checks_between(os.path.join(work, "due-1000", "KelmDB.MDB"), t0, t1)
    finally:
        for p in procs.values():
            p.send_signal(signal.SIGTERM)
        for p in procs.values():
            try:
                p.wait(timeout=10)
            except subprocess.TimeoutExpired:
                p.kill()
        if xvfb:
            xvfb.terminate()

    print(f"window {args.window:.0f} s after {args.warmup:.0f} s warm-up; CPU in % of one core")
    print(f"{'run':<12} {'CPU %':>8} {'threads':>8} {'most':>5} {'ctx sw/s':>9} {'RSS MB':>8} {'PSS MB':>8}")
    for name, _, _ in runs:
        b, a = before[name], after[name]
        cpu = (a["ns"] - b["ns"]) / 1e9 / args.window * 100
        ctx = (a["ctx"] - b["ctx"]) / args.window
        print(f"{name:<12} {cpu:8.3f} {a['threads']:8d} {most[name]:5d} {ctx:9.1f} {a['rss']:8.1f} "
              f"{a['pss']:8.1f}")
    def per_check(key, scale):
        rest = (after["rest-1000"][key] - before["rest-1000"][key]) * scale
        busy = (after["due-1000"][key] - before["due-1000"][key]) * scale
        return (busy - rest) / checks if checks else float("nan")
    print(f"due-1000: {checks} checks in the window ({checks / args.window * 60:.1f} a minute), "
          f"{per_check('ns', 1e-6):.3f} ms CPU per check above rest "
          f"(from clock ticks: {per_check('cpu', 1e3):.3f} ms)")
    shown = args.window / 1.8  # the floor shows one check per two 900 ms ticks
    floor_ns = (after["floor-check"]["ns"] - before["floor-check"]["ns"]) - (
        after["floor-beat"]["ns"] - before["floor-beat"]["ns"])
    print(f"floor-check: about {shown:.0f} checks shown, {floor_ns / 1e6 / shown:.3f} ms CPU per shown check "
          f"above floor-beat")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
