#!/usr/bin/env python3
"""Who held the processors while a frame was late.

Usage: frame_profile.py PERF_SCRIPT FRAMES OFFSET PID [LATE_MS]

PERF_SCRIPT is `perf script -F pid,tid,cpu,time,trace` of a system-wide
sched:sched_switch recording taken with the monotonic clock; FRAMES the
--frame_times file (wall-clock seconds, gap, screen); OFFSET the wall clock
minus the monotonic clock in seconds; PID the installer's process.  For every
gap longer than LATE_MS (default 50) it prints the processor time each thread
got during the gap (the installer's threads by name, other processes by
name), and at the end the same summed over all late gaps and over all gaps.
"""
import collections
import re
import sys

SWITCH = re.compile(
    r"^\s*(\d+)/(\d+)\s+\[(\d+)\]\s+([\d.]+):\s+prev_comm=(.*?) prev_pid=(\d+) .*?"
    r"==> next_comm=(.*?) next_pid=(\d+) ")


def segments(path):
    """(start, end, tid, comm) of every stretch a thread ran on a processor."""
    running = {}  # cpu -> (start, tid, comm)
    out = []
    for line in open(path, errors="replace"):
        m = SWITCH.match(line)
        if not m:
            continue
        cpu, t = int(m.group(3)), float(m.group(4))
        prev_tid, prev_comm = int(m.group(6)), m.group(5)
        if cpu in running:
            start, tid, comm = running[cpu]
            out.append((start, t, tid, comm))
        elif prev_tid != 0:
            out.append((t, t, prev_tid, prev_comm))
        running[cpu] = (t, int(m.group(8)), m.group(7))
    return out


def label(tid, comm, own):
    if tid == 0:
        return "idle"
    if tid in own:
        return f"installer:{comm}({tid})"
    return f"other:{comm}"


def main():
    perf_path, frames_path, offset, pid = sys.argv[1], sys.argv[2], float(sys.argv[3]), int(sys.argv[4])
    late_ms = float(sys.argv[5]) if len(sys.argv) > 5 else 50.0
    segs = segments(perf_path)
    own = set()
    for line in open(perf_path, errors="replace"):
        # A switch record carries the process and thread of the outgoing one.
        m = re.match(r"^\s*(\d+)/(\d+)", line)
        if m and int(m.group(1)) == pid:
            own.add(int(m.group(2)))
    frames = []
    for line in open(frames_path):
        parts = line.split()
        if len(parts) >= 2:
            frames.append((float(parts[0]) - offset, float(parts[1])))
    late_total = collections.Counter()
    all_total = collections.Counter()
    late = [(t - gap, t, gap) for t, gap in frames if gap * 1000 > late_ms]
    first = frames[1][0] - frames[1][1] if len(frames) > 1 else 0
    last = frames[-1][0] if frames else 0
    for start, end, tid, comm in segs:
        lo, hi = max(start, first), min(end, last)
        if hi > lo:
            all_total[label(tid, comm, own)] += hi - lo
    print(f"{len(frames)} frames, {len(late)} gaps over {late_ms:.0f} ms")
    for a, b, gap in late:
        got = collections.Counter()
        for start, end, tid, comm in segs:
            lo, hi = max(start, a), min(end, b)
            if hi > lo:
                got[label(tid, comm, own)] += hi - lo
        late_total.update(got)
        top = ", ".join(f"{k} {v * 1000:.1f}" for k, v in got.most_common(7))
        print(f"  gap {gap * 1000:.1f} ms: {top}")
    for title, total in (("all late gaps", late_total), ("the whole install", all_total)):
        span = sum(total.values())
        if span <= 0:
            continue
        print(f"processor time over {title} ({span:.2f} s of processor time):")
        for k, v in total.most_common(10):
            print(f"  {k:40s} {v:7.3f} s  {100 * v / span:5.1f} %")


if __name__ == "__main__":
    main()
