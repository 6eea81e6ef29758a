#!/usr/bin/env python3
"""Runs each measurement beside its peer in one run and prints their ratios against the aims.

usage: bench.py BUILD DATA   (scripts/bench passes build/plain and build/bench-data)

The data is made once with ffmpeg and kept in DATA: a movie of about 1 GB (raw video and PCM sound),
a 2-hour movie of about 180 000 video samples and its sound, and the 4K offscreen is made in memory.
Every file the plug-in writes is read back by ffprobe and must hold the same packets as its source.
"""
import os, subprocess, sys, time

BUILD, DATA = sys.argv[1], sys.argv[2]
BENCH = os.path.join(BUILD, "bin", "tavlin-bench")
BUNDLE = os.path.join(BUILD, "Tavlin.bundle")
os.makedirs(DATA, exist_ok=True)


def run(cmd, **kw):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw).stdout


def make(name, args):
    path = os.path.join(DATA, name)
    if not os.path.exists(path):
        print(f"making {name} with ffmpeg ...", file=sys.stderr)
        run(["ffmpeg", "-v", "error", "-y"] + args + [path + ".part.mov"])
        os.rename(path + ".part.mov", path)
    return path


# 1280x720 raw 4:2:2 frames of 1.84 MB: 19 s at 30 frames a second is about 1 GB.
BIG = make("big.mov", ["-f", "lavfi", "-i", "testsrc=size=1280x720:rate=30", "-f", "lavfi", "-i",
                       "sine=frequency=440:sample_rate=48000", "-t", "19", "-c:v", "rawvideo", "-pix_fmt",
                       "uyvy422", "-c:a", "pcm_s16le", "-f", "mov"])
# 2 hours at 25 frames a second: 180 000 video samples, with 8 kHz sound.
LONG = make("long.mov", ["-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-f", "lavfi", "-i",
                         "sine=frequency=440:sample_rate=8000", "-t", "7200", "-c:v", "mpeg4", "-g", "250",
                         "-c:a", "pcm_s16le", "-f", "mov"])
TINY = make("tiny.mov", ["-f", "lavfi", "-i", "testsrc=size=32x32:rate=25", "-t", "0.04", "-c:v", "mpeg4",
                         "-f", "mov"])


def measured(cmd):
    """Runs cmd under GNU time: (wall seconds, CPU seconds, peak KiB) and the command's output."""
    out = subprocess.run(["/usr/bin/time", "-f", "%e %U %S %M", "-o", "/dev/stdout", "--quiet"] + cmd,
                         check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout
    lines = out.strip().splitlines()
    wall, user, system, peak = lines[-1].split()
    return float(wall), float(user) + float(system), int(peak), "\n".join(lines[:-1])


def values(text):
    found = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) >= 3:
            try:
                found[parts[0]] = [float(p) for p in parts[1::2]]
            except ValueError:
                pass
    return found


def packets(path):
    """Per stream, the (pts, duration, size) of every packet, in decoding order."""
    text = run(["ffprobe", "-v", "error", "-show_entries", "packet=stream_index,pts,duration,size", "-of", "csv=p=0",
                path])
    streams = {}
    for line in text.splitlines():
        index, pts, duration, size = line.split(",")[:4]
        streams.setdefault(index, []).append((pts, duration, size))
    return streams


rows = []  # (work, ratio, aim text, within aim)


def add(work, ratio, aim, ok):
    rows.append((work, ratio, aim, ok))


# Pixels: 4K 32-bit offscreen against a memcpy of its bytes.
pixels = values(run([BENCH, "pixels"]))
memcpy = pixels["memcpy"][0]
for name in ("flip-horizontal", "flip-vertical", "flip-both", "quarter-turn"):
    r = pixels[name][0] / memcpy
    add(f"{name} of a 3840x2160 32-bit offscreen / memcpy", r, "<= 3", r <= 3)

# Commands through FourDPack against their Movie Toolbox call.
for name, (through, toolbox) in values(run([BENCH, "dispatch", BUNDLE, LONG])).items():
    r = through / toolbox
    add(f"{name} through FourDPack / its Toolbox call", r, "<= 3", r <= 3)

# Flattening: against cp and ffmpeg -c copy, CPU time; peak memory against ffmpeg's.
def flatten(source, label):
    out = os.path.join(DATA, "flattened.mov")
    _, cp_cpu, _, _ = measured(["cp", source, os.path.join(DATA, "copy.mov")])
    _, ff_cpu, ff_peak, _ = measured(["ffmpeg", "-v", "error", "-y", "-i", source, "-map", "0", "-c", "copy",
                                      os.path.join(DATA, "ffmpeg-copy.mov")])
    wall, cpu, peak, text = measured([BENCH, "flatten", BUNDLE, source, out])
    same = packets(out) == packets(source)
    for name in ("copy.mov", "ffmpeg-copy.mov"):
        os.remove(os.path.join(DATA, name))
    os.remove(out)
    return cpu, cp_cpu, ff_cpu, peak, ff_peak, same


cpu, cp_cpu, ff_cpu, peak, ff_peak, same = flatten(BIG, "1 GB")
add("TL_FlattenMovie of the 1 GB movie / cp (CPU time)", cpu / cp_cpu, "<= 1.25", cpu / cp_cpu <= 1.25)
add("TL_FlattenMovie of the 1 GB movie / ffmpeg -c copy", cpu / ff_cpu, "< 1", cpu < ff_cpu)
add("  its output holds the source's packets (ffprobe)", 1.0 if same else 0.0, "= 1", same)
cpu, cp_cpu, ff_cpu, peak, ff_peak, same = flatten(LONG, "2 hours")
add("TL_FlattenMovie of the 2-hour movie / ffmpeg -c copy", cpu / ff_cpu, "< 1", cpu < ff_cpu)
add("  its peak memory / ffmpeg's", peak / ff_peak, "< 1", peak < ff_peak)
add("  its output holds the source's packets (ffprobe)", 1.0 if same else 0.0, "= 1", same)

# Opening the 2-hour movie against ffprobe's parse (its run on the long movie less its run on a tiny one).
opened = values(run([BENCH, "open", BUNDLE, LONG]))
probe = min(measured(["ffprobe", "-v", "quiet", "-show_format", LONG])[0] for _ in range(3))
base = min(measured(["ffprobe", "-v", "quiet", "-show_format", TINY])[0] for _ in range(3))
parse = max(probe - base, 1e-3)
add("opening the 2-hour movie / ffprobe's parse time", opened["open"][0] / parse, "<= 0.5",
    opened["open"][0] / parse <= 0.5)
limit = 3 * opened["movie-atom"][0] + 1024 * 1024
add("heap of the open 2-hour movie / (3 x its movie atom + 1 MB)", opened["heap"][0] / limit, "<= 1",
    opened["heap"][0] <= limit)

width = max(len(r[0]) for r in rows)
print(f"{'work'.ljust(width)}  {'ratio':>8}  aim")
for work, ratio, aim, ok in rows:
    print(f"{work.ljust(width)}  {ratio:8.2f}  {aim}{'' if ok else '  (missed)'}")
