#!/usr/bin/env python3
"""The imaging work beside its peers, in one run: compression of 300 frames of 1920x1080 as 'jpeg'
at normal quality through CompressSequenceFrame against ffmpeg's mjpeg encoder on the same PNG
frames; flips and quarter turns of a 3840x2160 32-bit offscreen against a memcpy of its bytes
(tavlin-bench pixels); the decoding of every frame of a 1-minute 640x480 'jpeg' movie into a
graphics world against ffmpeg decoding it to nowhere. Prints rates and their ratios.

Times are CPU seconds (ours from inside the process, ffmpeg's from its rusage), as the machine
may be shared; ffmpeg's wall time is printed beside them.

usage: imaging.py BUILD DATA   (scripts/bench-imaging passes build/plain and build/bench-data/imaging)

The data (about 1 GB of PNG frames and a 60 MB movie) are made once with ffmpeg and kept in DATA.
"""
import glob, os, subprocess, sys, time

BUILD, DATA = sys.argv[1], os.path.abspath(sys.argv[2])
BENCH = os.path.join(BUILD, "bin", "tavlin-bench-imaging")
PIXELS = os.path.join(BUILD, "bin", "tavlin-bench")
FRAMES = os.path.join(DATA, "frames")
COUNT = 300
os.makedirs(FRAMES, exist_ok=True)


def run(cmd):
    return subprocess.run(cmd, check=True, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True).stdout


def values(text):
    found = {}
    for line in text.splitlines():
        parts = line.split()
        if len(parts) == 3:
            found[parts[0]] = float(parts[1])
    return found


def cpu(cmd):
    """Runs cmd; its CPU seconds (user + system) and wall seconds."""
    start = time.monotonic()
    proc = subprocess.Popen(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        raise subprocess.CalledProcessError(proc.returncode, cmd, stderr=proc.stderr.read())
    return usage.ru_utime + usage.ru_stime, time.monotonic() - start


def best(cmd, tries=2):
    runs = [cpu(cmd) for _ in range(tries)]
    return min(r[0] for r in runs), min(r[1] for r in runs)


if len(glob.glob(os.path.join(FRAMES, "frame*.png"))) < COUNT:
    print(f"making {COUNT} PNG frames of 1920x1080 with ffmpeg ...", file=sys.stderr)
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30", "-frames:v",
         str(COUNT), "-start_number", "1", os.path.join(FRAMES, "frame%03d.png")])
MOVIE = os.path.join(DATA, "m.mov")
if not os.path.exists(MOVIE):
    print("making a 1-minute 640x480 Motion JPEG movie with ffmpeg ...", file=sys.stderr)
    run(["ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=640x480:rate=30", "-t", "60",
         "-c:v", "mjpeg", "-q:v", "3", MOVIE + ".part.mov"])
    os.rename(MOVIE + ".part.mov", MOVIE)

rows = []  # (work, frames a second, its peer's, aim)

# Compression: the best of a few runs each.
pattern = os.path.join(FRAMES, "frame%03d.png")
first = os.path.join(DATA, "first.jpg")
ours = [values(run([BENCH, "compress", FRAMES, str(COUNT), first])) for _ in range(2)]
compress = min(v["jpeg-compression"] for v in ours)
with_png = min(v["jpeg-compression"] + v["png-decoding"] for v in ours)
ffmpeg, ffmpeg_wall = best(["ffmpeg", "-v", "error", "-y", "-f", "image2", "-start_number", "1", "-i", pattern,
                             "-c:v", "mjpeg", "-f", "null", "-"])
run(["ffmpeg", "-v", "error", "-i", first, "-f", "null", "-"])  # our JPEG reads in ffmpeg
rows.append(("'jpeg' compression (CompressSequenceFrame) vs ffmpeg mjpeg (its PNG decoding included)",
             COUNT / compress, COUNT / ffmpeg, "", "fps"))
rows.append(("  with our PNG frames' decoding too, as ffmpeg's run has it", COUNT / with_png, COUNT / ffmpeg, ">= 1",
             "fps"))
print(f"(JPEG frames of {ours[0]['jpeg-bytes'] / 1024:.0f} KiB on average; ffmpeg's wall time "
      f"{ffmpeg_wall:.2f} s for {ffmpeg:.2f} s of CPU)", file=sys.stderr)

# Flips and quarter turns of a 4K 32-bit offscreen: bandwidth (bytes moved a second) against memcpy.
pixels = values(run([PIXELS, "pixels"]))
size = 3840 * 2160 * 4 / 1e6  # MB
for name in ("flip-horizontal", "flip-vertical", "flip-both", "quarter-turn"):
    rows.append((f"{name} of a 3840x2160 32-bit offscreen vs memcpy", size / pixels["offscreen-" + name],
                 size / pixels["memcpy"], ">= 0.3", "MB/s"))

# Decoding every frame of the movie.
decoded = [values(run([BENCH, "decode", MOVIE])) for _ in range(2)]
frames = decoded[0]["frames"]
task = min(v["movies-task"] for v in decoded)
sequence = min(v["sequence"] for v in decoded)
ffdecode, ffdecode_wall = best(["ffmpeg", "-v", "error", "-i", MOVIE, "-f", "null", "-"])
rows.append((f"decoding {frames:.0f} 640x480 'jpeg' frames into a GWorld (MoviesTask) vs ffmpeg -f null",
             decoded[0]["drawn-by-MoviesTask"] / task, frames / ffdecode, "", "fps"))
rows.append(("  by a decompression sequence over the samples", frames / sequence, frames / ffdecode, "", "fps"))
print(f"(ffmpeg's decoding: wall time {ffdecode_wall:.2f} s for {ffdecode:.2f} s of CPU)", file=sys.stderr)

width = max(len(r[0]) for r in rows)
print(f"{'work'.ljust(width)}  {'ours':>9}  {'peer':>9}  {'unit':>5}  {'ratio':>6}  aim")
for work, ours_rate, peer, aim, unit in rows:
    ratio = ours_rate / peer
    missed = aim and ratio < float(aim.split()[-1])
    print(f"{work.ljust(width)}  {ours_rate:9.1f}  {peer:9.1f}  {unit:>5}  {ratio:6.2f}  {aim}"
          f"{'  (missed)' if missed else ''}")
