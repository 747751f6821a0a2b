#!/usr/bin/python3
"""Whole-process CPU per second of line traffic paced as a 9600 baud line delivers it.

Runs side by side, under one Xvfb display, each against its own unit simulator:
  monitor  - vt2m with the line monitor open and recording
  closed   - vt2m with the line monitor closed
  cutecom  - the serial terminal cutecom, its port open, printing the bytes
and, given --baseline with another build, monitor-base and closed-base: that build's vt2m the same
two ways, so that a change is measured against the program before it in the same run.
Each simulator's bytes pass through a relay that hands them on 16 bytes every 16.7 ms, as a
UART's receive FIFO does at 9600 baud; what the program sends goes to the simulator at once.
After a warm-up, utime + stime of each process are read from /proc/PID/stat over the measured
span.

cutecom reads the modem lines of its port (TIOCMGET) and closes the port when that fails, as it
does on a pseudo-terminal. For the measurement only, a small LD_PRELOAD library built here makes
that call answer "no lines set"; nothing of it is part of the program.

  bench/paced_line_cpu.py [--build build/test] [--baseline other/build] [--seconds 60] [--warmup 15]
"""
import argparse
import os
import pty
import select
import shutil
import subprocess
import sys
import tempfile
import termios
import time
import tty

PIECE_BYTES = 16
PIECE_SECONDS = 0.0166667
# Eight records of 103 bytes a round: about the line's 958 bytes a second.
SIM_PERIOD = "0.86"

SHIM_C = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
int ioctl(int fd, unsigned long request, ...)
{
    static int (*real)(int, unsigned long, ...);
    if (!real)
        real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    int result = real(fd, request, arg);
    if (result < 0 && (request == TIOCMGET || request == TIOCMSET || request == TIOCMBIS ||
                       request == TIOCMBIC)) {
        if (request == TIOCMGET && arg)
            *(int*)arg = 0;
        errno = 0;
        return 0;
    }
    return result;
}
"""


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # utime and stime are fields 14 and 15; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Relay:
    """One simulator's bytes to one program, paced; the program's bytes back at once."""

    def __init__(self, sim_link, pc_link):
        self.sim = os.open(sim_link, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.sim)
        self.master, slave = pty.openpty()
        tty.setraw(slave)
        os.set_blocking(self.master, False)
        self.slave = slave  # kept open: the pty stays up while programs open and close it
        if os.path.lexists(pc_link):
            os.remove(pc_link)
        os.symlink(os.ttyname(slave), pc_link)
        self.pending = bytearray()
        self.delivered = 0
        self.start = time.monotonic()
        self.pieces = 0

    def due(self):
        return self.start + self.pieces * PIECE_SECONDS

    def on_readable(self, fd):
        try:
            data = os.read(fd, 4096)
        except OSError:
            return
        if fd == self.sim:
            self.pending += data
        else:
            os.write(self.sim, data)

    def tick(self, now):
        while now >= self.due():
            self.pieces += 1
            if self.pending:
                piece = bytes(self.pending[:PIECE_BYTES])
                try:
                    written = os.write(self.master, piece)
                except BlockingIOError:
                    written = 0
                del self.pending[:written]
                self.delivered += written


def wait_for(predicate, seconds, what):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        if predicate():
            return
        time.sleep(0.1)
    sys.exit(f"timed out waiting for {what}")


def xdotool(*args, env):
    return subprocess.run(["xdotool", *args], env=env, capture_output=True, text=True).stdout.strip()


def window_of(pid, name, env):
    # The named window, not the main window a dialog belongs to: the last one made.
    ids = xdotool("search", "--onlyvisible", "--pid", str(pid), "--name", f"^{name}", env=env).split()
    return ids[-1] if ids else None


def geometry(window, env):
    values = dict(
        line.split("=") for line in xdotool("getwindowgeometry", "--shell", window, env=env).splitlines()
    )
    return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])


def click(x, y, env):
    xdotool("mousemove", str(x), str(y), "click", "1", env=env)
    time.sleep(0.5)


def open_line_monitor(pid, env, left):
    wait_for(lambda: window_of(pid, "ВТ-2М", env), 30, "the main window")
    xdotool("windowmove", window_of(pid, "ВТ-2М", env), str(left), "0", env=env)
    time.sleep(1)
    x, y, _, _ = geometry(window_of(pid, "ВТ-2М", env), env)
    click(x + 25, y + 10, env)  # "Система", the menu bar's first entry
    # Its second item, after "Режим отладки": "Мониторинг линии связи".
    xdotool("key", "Down", "Down", "Return", env=env)
    wait_for(lambda: window_of(pid, "Данные на линии RS", env), 10, "the line monitor")
    window = window_of(pid, "Данные на линии RS", env)
    xdotool("windowmove", window, str(left), "760", env=env)
    time.sleep(1)
    x, y, w, h = geometry(window, env)
    print(f"line monitor window {window} at {x},{y} {w}x{h}")
    # "Начать прием": the lowest button of the right column, 121 x 25.
    click(x + w - 11 - 60, y + h - 11 - 12, env)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default="build/test")
    parser.add_argument("--baseline", help="another build whose vt2m runs beside, to compare with")
    parser.add_argument("--baseline-env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the baseline's vt2m only (may be repeated)")
    parser.add_argument("--seconds", type=float, default=60)
    parser.add_argument("--warmup", type=float, default=15)
    parser.add_argument("--screenshot", help="an XWD picture of the screen after the warm-up")
    options = parser.parse_args()
    build = os.path.abspath(options.build)
    work = tempfile.mkdtemp(prefix="paced_line_cpu.")
    processes = []
    try:
        display = ":87"
        screen = "4200x1600x24" if options.baseline else "2560x1600x24"
        processes.append(subprocess.Popen(["Xvfb", display, "-screen", "0", screen, "-nolisten", "tcp"],
                                          stderr=subprocess.DEVNULL))
        time.sleep(1.5)
        base_env = dict(os.environ, DISPLAY=display, QT_QPA_PLATFORM="xcb", LANG="ru_RU.UTF-8")
        base_env.pop("WAYLAND_DISPLAY", None)

        shim = os.path.join(work, "modemlines.so")
        with open(shim + ".c", "w") as f:
            f.write(SHIM_C)
        subprocess.run(["gcc", "-shared", "-fPIC", "-O2", "-o", shim, shim + ".c", "-ldl"], check=True)

        subjects = ["monitor", "closed", "cutecom"]
        if options.baseline:
            subjects += ["monitor-base", "closed-base"]
        relays = {}
        for s in subjects:
            sim_link = os.path.join(work, f"sim_{s}")
            processes.append(subprocess.Popen(
                [f"{build}/sim/vt2m-sim", "--link", sim_link, "--address", "225", "--period", SIM_PERIOD],
                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
            wait_for(lambda: os.path.exists(sim_link), 10, "the simulator")
            relays[s] = Relay(sim_link, os.path.join(work, f"pc_{s}"))

        pids = {}

        def start_vt2m(s, program_build):
            config = os.path.join(work, f"config_{s}")
            os.makedirs(config)
            os.makedirs(os.path.join(work, f"files_{s}"))
            with open(os.path.join(config, "ConfigVT2M.conf"), "w") as f:
                f.write(f"[General]\nCurrCOMM={work}/pc_{s}\nAdrBO=225\n")
            env = dict(base_env, XDG_CONFIG_HOME=config)
            if s.endswith("-base"):
                env.update(item.split("=", 1) for item in options.baseline_env)
            p = subprocess.Popen([f"{program_build}/app/vt2m"], cwd=os.path.join(work, f"files_{s}"), env=env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(p)
            pids[s] = p.pid

        def start_cutecom():
            cutecom_config = os.path.join(work, "config_cutecom", "CuteCom")
            os.makedirs(cutecom_config)
            with open(os.path.join(cutecom_config, "CuteCom5.conf"), "w") as f:
                f.write("[CuteCom]\nsession=bench\n\n[sessions]\n1\\BaudRate=9600\n1\\DataBits=8\n"
                        f"1\\Device={work}/pc_cutecom\n1\\FlowControl=0\n1\\OpenMode=3\n1\\Parity=0\n"
                        "1\\StopBits=1\n1\\autoReconnect=true\n1\\name=bench\n1\\showCtrlCharacters=false\n"
                        "1\\showTimestamp=false\nsize=1\n")
            cutecom_env = dict(base_env, XDG_CONFIG_HOME=os.path.dirname(cutecom_config), LD_PRELOAD=shim)
            p = subprocess.Popen(["cutecom", "-s", "bench"], env=cutecom_env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            processes.append(p)
            pids["cutecom"] = p.pid

        # The relays run from here on; windows are worked on between their ticks.
        def run_relays(seconds):
            end = time.monotonic() + seconds
            fds = {}
            for r in relays.values():
                fds[r.sim] = r
                fds[r.master] = r
            while True:
                now = time.monotonic()
                if now >= end:
                    return
                for r in relays.values():
                    r.tick(now)
                timeout = max(0.0, min(min(r.due() for r in relays.values()), end) - time.monotonic())
                readable, _, _ = select.select(list(fds), [], [], timeout)
                for fd in readable:
                    fds[fd].on_readable(fd)

        run_relays(3)
        import threading
        stop = threading.Event()

        def relay_thread():
            while not stop.is_set():
                run_relays(0.5)

        thread = threading.Thread(target=relay_thread, daemon=True)
        thread.start()
        # One after the other, each placed apart from the others: none covers another.
        programs = [("", build, 0)]
        if options.baseline:
            programs.append(("-base", os.path.abspath(options.baseline), 2100))
        for suffix, program_build, left in programs:
            start_vt2m("monitor" + suffix, program_build)
            open_line_monitor(pids["monitor" + suffix], base_env, left)
            closed = "closed" + suffix
            start_vt2m(closed, program_build)
            wait_for(lambda: window_of(pids[closed], "ВТ-2М", base_env), 30, "the second main window")
            xdotool("windowmove", window_of(pids[closed], "ВТ-2М", base_env), str(left + 1000), "0",
                    env=base_env)
        start_cutecom()
        wait_for(lambda: window_of(pids["cutecom"], "CuteCom", base_env), 30, "cutecom")
        cutecom_window = window_of(pids["cutecom"], "CuteCom", base_env)
        xdotool("windowmove", cutecom_window, "1000", "760", env=base_env)
        time.sleep(1)
        x, y, _, _ = geometry(cutecom_window, base_env)
        click(x + 50, y + 44, base_env)  # cutecom's "Open": the port is not opened at start
        time.sleep(float(options.warmup))
        if options.screenshot:
            subprocess.run(["xwd", "-root", "-display", display, "-out", options.screenshot])
        opened = {s: any(os.path.realpath(os.path.join(f"/proc/{pid}/fd", fd)) ==
                         os.ttyname(relays[s].slave)
                         for fd in os.listdir(f"/proc/{pid}/fd")) for s, pid in pids.items()}
        before = {s: cpu_seconds(pid) for s, pid in pids.items()}
        delivered = {s: relays[s].delivered for s in subjects}
        t0 = time.monotonic()
        time.sleep(options.seconds)
        span = time.monotonic() - t0
        after = {s: cpu_seconds(pid) for s, pid in pids.items()}
        stop.set()
        thread.join()
        print(f"paced relay: {PIECE_BYTES} bytes every {PIECE_SECONDS * 1e3:.1f} ms; measured {span:.1f} s "
              f"after {options.warmup:.0f} s warm-up; nproc {os.cpu_count()}, load {os.getloadavg()[0]:.2f}")
        for s in subjects:
            ms = (after[s] - before[s]) * 1e3 / span
            rate = (relays[s].delivered - delivered[s]) / span
            print(f"{s:8s} pid {pids[s]:7d}  port open {str(opened[s]):5s}  {rate:6.0f} bytes/s delivered  "
                  f"{ms:6.1f} ms CPU per second of traffic")
        def ratio(a, b):
            return (after[a] - before[a]) / max(after[b] - before[b], 1e-9)

        print(f"ratio monitor/cutecom {ratio('monitor', 'cutecom'):.2f}")
        if options.baseline:
            print(f"ratio monitor-base/cutecom {ratio('monitor-base', 'cutecom'):.2f}")
            print(f"ratio monitor/monitor-base {ratio('monitor', 'monitor-base'):.2f}  "
                  f"closed/closed-base {ratio('closed', 'closed-base'):.2f}")
        _ = cutecom_window
    finally:
        for p in reversed(processes):
            p.terminate()
        for p in processes:
            try:
                p.wait(5)
            except subprocess.TimeoutExpired:
                p.kill()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
