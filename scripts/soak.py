#!/usr/bin/python3
"""Soak with faults: the real program (vt2m) against the unit simulator (vt2m-sim) on a line with
noise, dropped answers, bad LRCs and split writes, for a number of minutes. Then it checks that
the program is alive, that its memory after the first minute stayed flat, and that every record
that went onto the line intact is in its channel table and in the archive file.

Both sides are counted: the simulator keeps a tally of what it sent and what went out intact
(--count-log); the program reports each row it adds to a channel table on its "vt2m.records"
logging category; the archive files are read back from the program's working folder.

    scripts/soak.py --minutes 10          the long run, with its figures
    scripts/soak.py --minutes 0.5         a short run (the test suite runs this one)

Everything lives in a temporary folder (settings, working folder, the simulator's line), which is
removed afterwards unless the run failed or --keep is given.
"""

import argparse
import glob
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

CHANNELS = 8
RSS_SAMPLE_SECONDS = 5
FIRST_MINUTE = 60
# After the simulator stops, what is still on the line must reach the tables within this.
DRAIN_SECONDS = 20
# Flat memory: what the rows added after the first minute may take (their store and the views'
# bookkeeping) plus a fixed allowance for the allocator's and Qt's caches. A leak of even a few
# hundred bytes per record outgrows this within minutes.
ROW_ALLOWANCE_BYTES = 256
FIXED_ALLOWANCE_BYTES = 4 * 1024 * 1024


def parse_arguments():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    here = os.path.dirname(os.path.abspath(__file__))
    parser.add_argument("--minutes", type=float, default=5, help="how long the simulator sends (default 5)")
    parser.add_argument("--build", default=os.path.join(here, "..", "build", "test"),
                        help="the build folder holding app/vt2m and sim/vt2m-sim (default build/test)")
    parser.add_argument("--period", type=float, default=1.0, help="seconds between rounds of records (default 1)")
    parser.add_argument("--noise-rate", type=float, default=0.05)
    parser.add_argument("--drop-rate", type=float, default=0.05)
    parser.add_argument("--bad-lrc-rate", type=float, default=0.05)
    parser.add_argument("--seed", type=int, default=14)
    parser.add_argument("--keep", action="store_true", help="keep the temporary folder")
    return parser.parse_args()


def rss_bytes(pid):
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) * 1024
    raise RuntimeError("no VmRSS")


def write_settings(config_folder, link):
    os.makedirs(config_folder)
    with open(os.path.join(config_folder, "ConfigVT2M.conf"), "w", encoding="utf-8") as settings:
        settings.write(f"[General]\nCurrCOMM={link}\nAdrBO=225\nMainTableClearTimeOut=60\n")


def start_simulator(args, folder, link, count_log):
    command = [os.path.join(args.build, "sim", "vt2m-sim"), "--link", link, "--period", str(args.period),
               "--noise-rate", str(args.noise_rate), "--drop-rate", str(args.drop_rate),
               "--bad-lrc-rate", str(args.bad_lrc_rate), "--chunked", "--seed", str(args.seed),
               "--count-log", count_log, "--send-for", str(args.minutes * 60)]
    log = open(os.path.join(folder, "vt2m-sim.log"), "w")
    simulator = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=log, text=True)
    ready = simulator.stdout.readline()
    if "ready" not in ready:
        raise RuntimeError(f"the simulator did not start: {ready!r}")
    return simulator


def start_program(args, folder):
    work = os.path.join(folder, "work")
    os.makedirs(work)
    environment = dict(os.environ, XDG_CONFIG_HOME=os.path.join(folder, "config"), QT_QPA_PLATFORM="offscreen",
                       QT_LOGGING_RULES="vt2m.records.debug=true")
    log = open(os.path.join(folder, "vt2m.log"), "w")
    return subprocess.Popen([os.path.join(args.build, "app", "vt2m")], cwd=work, env=environment,
                            stdout=log, stderr=subprocess.STDOUT)


def simulator_counts(count_log):
    sent, intact = [0] * CHANNELS, [0] * CHANNELS
    with open(count_log) as tally:
        for line in tally.readlines()[1:]:
            channel, s, i = line.split("\t")
            sent[int(channel) - 1], intact[int(channel) - 1] = int(s), int(i)
    return sent, intact


def table_counts(program_log):
    rows = [0] * CHANNELS
    pattern = re.compile(r"channel (\d) table rows (\d+)")
    with open(program_log, errors="replace") as log:
        for match in pattern.finditer(log.read()):
            rows[int(match.group(1)) - 1] = int(match.group(2))
    return rows


def archive_counts(work):
    """Rows in the archive files: complete lines after each file's header line."""
    rows = [0] * CHANNELS
    for channel in range(CHANNELS):
        pattern = os.path.join(work, "Данные", "*", "*", "*", f"Измерения по каналу {channel + 1}.mes")
        for path in glob.glob(pattern):
            with open(path, "rb") as archive:
                rows[channel] += max(archive.read().count(b"\r\n") - 1, 0)
    return rows


def stop(process):
    if process and process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def run(args, folder):
    link = os.path.join(folder, "bo-unit")
    count_log = os.path.join(folder, "counts.tsv")
    write_settings(os.path.join(folder, "config"), link)
    simulator = program = None
    failures = []
    try:
        simulator = start_simulator(args, folder, link, count_log)
        program = start_program(args, folder)
        started = time.monotonic()
        send_seconds = args.minutes * 60
        samples = []  # (seconds since start, rss, rows in the tables)
        while time.monotonic() - started < send_seconds:
            time.sleep(min(RSS_SAMPLE_SECONDS, max(0.0, send_seconds - (time.monotonic() - started))))
            if program.poll() is not None:
                failures.append(f"the program ended during the run (exit code {program.returncode})")
                break
            samples.append((time.monotonic() - started, rss_bytes(program.pid),
                            sum(table_counts(os.path.join(folder, "vt2m.log")))))

        # The simulator has stopped its records; what is still on its way must arrive.
        deadline = time.monotonic() + DRAIN_SECONDS
        while time.monotonic() < deadline and program.poll() is None:
            _, intact = simulator_counts(count_log)
            if table_counts(os.path.join(folder, "vt2m.log")) == intact:
                break
            time.sleep(0.5)
        alive = program.poll() is None
        if not alive and not failures:
            failures.append(f"the program ended (exit code {program.returncode})")

        sent, intact = simulator_counts(count_log)
        shown = table_counts(os.path.join(folder, "vt2m.log"))
        archived = archive_counts(os.path.join(folder, "work"))
        print(f"soak: {args.minutes:g} min, period {args.period:g} s, noise {args.noise_rate:g}, "
              f"drop {args.drop_rate:g}, bad LRC {args.bad_lrc_rate:g}, split writes, seed {args.seed}")
        print("channel  sent  intact  shown  archived")
        for k in range(CHANNELS):
            print(f"{k + 1:7d} {sent[k]:5d} {intact[k]:7d} {shown[k]:6d} {archived[k]:9d}")
        print(f"  total {sum(sent):5d} {sum(intact):7d} {sum(shown):6d} {sum(archived):9d}")
        if sum(intact) == 0:
            failures.append("no record went onto the line intact")
        if shown != intact:
            failures.append("the channel tables do not hold every intact record")
        if archived != intact:
            failures.append("the archive files do not hold every intact record")
        failures += check_memory(samples, send_seconds)
    finally:
        stop(program)
        stop(simulator)
    return failures


def check_memory(samples, send_seconds):
    if not samples:
        return ["no memory sample"]
    last = samples[-1]
    print(f"memory (RSS): {samples[0][1] / 2**20:.1f} MiB at {samples[0][0]:.0f} s", end="")
    after_first_minute = [s for s in samples if s[0] >= FIRST_MINUTE]
    if send_seconds < 2 * FIRST_MINUTE or not after_first_minute:
        print(f", {last[1] / 2**20:.1f} MiB at {last[0]:.0f} s (too short a run to judge flatness)")
        return []
    first = after_first_minute[0]
    growth = last[1] - first[1]
    allowance = FIXED_ALLOWANCE_BYTES + ROW_ALLOWANCE_BYTES * max(0, last[2] - first[2])
    print(f", {first[1] / 2**20:.1f} MiB at {first[0]:.0f} s, {last[1] / 2**20:.1f} MiB at {last[0]:.0f} s: "
          f"{growth / 2**10:+.0f} KiB for {last[2] - first[2]} rows added (allowed {allowance / 2**10:.0f} KiB)")
    if growth > allowance:
        return ["memory grew after the first minute"]
    return []


def main():
    args = parse_arguments()
    args.build = os.path.abspath(args.build)
    folder = tempfile.mkdtemp(prefix="vt2m-soak-")
    try:
        failures = run(args, folder)
    except Exception as error:  # a broken run keeps its folder for a look
        failures = [f"{type(error).__name__}: {error}"]
    for failure in failures:
        print(f"soak: FAILED: {failure}")
    if failures or args.keep:
        print(f"soak: logs and files kept in {folder}")
    else:
        shutil.rmtree(folder, ignore_errors=True)
        print("soak: passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
