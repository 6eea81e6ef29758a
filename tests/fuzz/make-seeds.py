#!/usr/bin/env python3
"""Writes the generated seeds of the fuzz targets into tests/fuzz/corpus/<target>/.

    python3 tests/fuzz/make-seeds.py [BUILD]

BUILD (default build/plain) is a configured build with tavlin-rez built; ffmpeg makes the movie
seeds. Each seed is small and deterministic; running this again writes the same bytes. Inputs that
fuzzing found are kept in the same folders under their libFuzzer names (crash-*, or a name saying
what they hold) and are not touched here.
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
BUILD = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else os.path.join(ROOT, "build", "plain"))


def be16(v): return struct.pack(">H", v & 0xFFFF)
def be32(v): return struct.pack(">I", v & 0xFFFFFFFF)


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- atom containers: [which change][path length][path][container] ----
def atom(type_, id_, data=b"", children=()):
    body = b"".join(children) if children else data
    return be32(20 + len(body)) + type_ + be32(id_) + be16(0) + be16(len(children)) + be32(0) + body


def container(*children):
    return b"\0" * 12 + atom(b"sean", 1, children=children)


def atoms_seeds():
    tree = container(
        atom(b"TLDI", 1, children=(atom(b"PART", 16, b"\x12\x34\x56\x78"), atom(b"PART", 17, b"\x05Hello"),
                                   atom(b"name", 1, b"clip\0\0"))),
        atom(b"TLDI", 2, children=(atom(b"PART", 1, b""),)),
        atom(b"vers", 7, b"\x00\x01"))
    rows = [
        (0, b"/TLDI:1/PART?16", tree), (1, b"/TLDI?2/PART:1", tree), (2, b"/TLDI:1", tree),
        (3, b"/TLDI:1/PART?18", tree), (4, b"/TLDI:2", tree), (12, b"/TLDI", tree), (5, b"/vers:1", tree),
        (6, b"", tree), (7, b"/TLDI:1/PART:2?17", tree), (0, b"/TLDI?0x2/PART?-1", tree),
        (2, b"", container()), (3, b"/new :1?5", container()),
    ]
    for n, (which, path, tree_) in enumerate(rows):
        write("atoms", "seed-%02d" % n, bytes([which, len(path)]) + path + tree_)


# ---- PICT data (version 2, no file header) ----
def pict(frame, *ops):
    top, left, bottom, right = frame
    head = be16(0) + be16(top) + be16(left) + be16(bottom) + be16(right) + be16(0x0011) + be16(0x02FF)
    head += be16(0x0C00) + be32(0xFFFE0000) + be32(0x00480000) + be32(0x00480000)
    head += be16(top) + be16(left) + be16(bottom) + be16(right) + be32(0)
    body = b"".join(ops)
    return head + body + (b"\0" if len(body) % 2 else b"") + be16(0x00FF)


def rect(t, l, b, r): return be16(t) + be16(l) + be16(b) + be16(r)


def pixmap(row_bytes, h, w, pack_type, pixel_type, pixel_size, cmp_count, cmp_size):
    return (be16(row_bytes) + rect(0, 0, h, w) + be16(0) + be16(pack_type) + be32(0) + be32(0x00480000)
            + be32(0x00480000) + be16(pixel_type) + be16(pixel_size) + be16(cmp_count) + be16(cmp_size)
            + be32(0) + be32(0) + be32(0))


def clut(entries):
    return be32(9) + be16(0) + be16(len(entries) - 1) + b"".join(
        be16(i) + be16(r) + be16(g) + be16(b) for i, (r, g, b) in enumerate(entries))


def packbits_rows(rows):
    out = b""
    for row in rows:
        packed = bytes([len(row) - 1]) + row  # one literal run
        out += bytes([len(packed)]) + packed
    return out


def pict_seeds():
    frame = (0, 0, 4, 6)
    colours = [(0xFFFF, 0xFFFF, 0xFFFF), (0xFFFF, 0, 0), (0, 0, 0xFFFF), (0, 0, 0)]
    # 8-bit PackBitsRect (rows of 8 bytes: under 8 bytes a row is stored unpacked)
    rows8 = [bytes([(x + y) % 4 for x in range(6)]) + b"\0\0" for y in range(4)]
    packbits8 = (be16(0x0098) + pixmap(0x8000 | 8, 4, 6, 0, 0, 8, 1, 8) + clut(colours)
                 + rect(0, 0, 4, 6) + rect(0, 0, 4, 6) + be16(0) + b"".join(rows8))
    # PackBitsRect with packed rows (row bytes 10)
    rows10 = [bytes([(x * y) % 4 for x in range(10)]) for y in range(4)]
    packed8 = (be16(0x0098) + pixmap(0x8000 | 10, 4, 10, 0, 0, 8, 1, 8) + clut(colours)
               + rect(0, 0, 4, 10) + rect(0, 0, 4, 10) + be16(0) + packbits_rows(rows10))
    # 32-bit DirectBitsRect, unpacked (pack type 1)
    pixels32 = b"".join(bytes([0, (x * 40) & 0xFF, (y * 60) & 0xFF, 0x80]) for y in range(4) for x in range(6))
    direct32 = (be16(0x009A) + be32(0xFF) + pixmap(0x8000 | 24, 4, 6, 1, 16, 32, 3, 8)
                + rect(0, 0, 4, 6) + rect(0, 0, 4, 6) + be16(0) + pixels32)
    # 16-bit DirectBitsRect, unpacked
    direct16 = (be16(0x009A) + be32(0xFF) + pixmap(0x8000 | 12, 4, 6, 1, 16, 16, 3, 5)
                + rect(0, 0, 4, 6) + rect(0, 0, 4, 6) + be16(0) + bytes(range(48)))
    # 1-bit BitsRect (a bitmap: row bytes without the pixel-map bit, bounds, then the rectangles)
    bits1 = (be16(0x0090) + be16(2) + rect(0, 0, 4, 6) + rect(0, 0, 4, 6) + rect(0, 0, 4, 6) + be16(0)
             + b"\xA8\x00\x54\x00\xA8\x00\x54\x00")
    # shapes, colours, pen and comments
    shapes = (be16(0x001A) + be16(0xFFFF) + be16(0) + be16(0) + be16(0x001B) + be16(0) + be16(0) + be16(0xFFFF)
              + be16(0x0007) + be16(2) + be16(2) + be16(0x0031) + rect(1, 1, 3, 5) + be16(0x0030) + rect(0, 0, 4, 6)
              + be16(0x0051) + rect(0, 0, 2, 2) + be16(0x0038) + be16(0x00A0) + be16(130)
              + be16(0x00A1) + be16(100) + be16(4) + b"TLfz" + be16(0x0000) + be16(0x001E))
    # a clip region before the pixels, and the Rgn form with a mask region
    region = be16(10) + rect(0, 0, 4, 6)
    clipped = be16(0x0001) + region + direct32
    rgn32 = (be16(0x009B) + be32(0xFF) + pixmap(0x8000 | 24, 4, 6, 1, 16, 32, 3, 8)
             + rect(0, 0, 4, 6) + rect(0, 0, 4, 6) + be16(0) + region + pixels32)
    seeds = {"packbits8": packbits8, "packed8": packed8, "direct32": direct32, "direct16": direct16,
             "bits1": bits1, "shapes": shapes, "clipped": clipped, "rgn32": rgn32}
    for name, ops in seeds.items():
        write("pict", "seed-" + name, pict(frame if name != "packed8" else (0, 0, 4, 10), ops))
    write("pict", "seed-scaled", pict((0, 0, 400, 600), direct32))
    with open(os.path.join(ROOT, "tests", "toolbox", "pict", "fixtures", "gradient.pict"), "rb") as f:
        write("pict", "seed-gradient", f.read()[512:])  # the fixture without its file header


# ---- resource files, compiled by tavlin-rez ----
RESOURCES = {
    "strings": '''
resource 'STR#' 128 "List" { strings { "one" "two" "three" } }
resource 'STR ' 129 "Text" purgeable { pstring "hello" }
resource 'TEXT' 130 { string "plain" }
resource 'TEXT' 131 "Second" locked { hex "00 01 02 03" }
''',
    "one": '''
resource 'DATA' 1 { int32 0x01020304 }
''',
    "named": '''
resource 'PICT' -16000 "A picture name" preload { fill 20 7 }
resource 'icns' 0 "" { fill 3 }
resource 'vers' 1 { int16 0x0150 int8 0x80 int8 0 int16 0 pstring "1.5" pstring "1.5, Tavlin" }
''',
}


def rez(text):
    with tempfile.TemporaryDirectory() as tmp:
        src, out = os.path.join(tmp, "seed.r"), os.path.join(tmp, "seed.rsrc")
        with open(src, "w") as f:
            f.write(text)
        subprocess.run([os.path.join(BUILD, "bin", "tavlin-rez"), "-o", out, src], check=True)
        with open(out, "rb") as f:
            return f.read()


def resource_seeds():
    for name, text in RESOURCES.items():
        write("resource_map", "seed-" + name, rez(text))
    with open(os.path.join(HERE, "FuzzForms.r")) as f:
        write("resource_map", "seed-forms", rez(f.read()))


# ---- AppleDouble side files ----
def apple_double(entries, version=0x00020000):
    head = be32(0x00051607) + be32(version) + b"\0" * 16 + be16(len(entries))
    offset = len(head) + 12 * len(entries)
    descriptors, data = b"", b""
    for id_, body in entries:
        descriptors += be32(id_) + be32(offset + len(data)) + be32(len(body))
        data += body
    return head + descriptors + data


def apple_double_seeds():
    finder = b"MooVTVOD" + be16(0x0100) + be16(10) + be16(20) + be16(0) + b"\0" * 16
    fork = rez(RESOURCES["one"])
    write("apple_double", "seed-both", apple_double([(9, finder), (2, fork)]))
    write("apple_double", "seed-finder", apple_double([(9, finder)]))
    write("apple_double", "seed-fork", apple_double([(2, fork)]))
    write("apple_double", "seed-version1", apple_double([(9, finder), (2, b"")], 0x00010000))
    write("apple_double", "seed-others", apple_double([(9, finder + b"xattrs"), (3, b"clip.mov"), (2, fork)]))
    write("apple_double", "seed-empty", apple_double([]))


# ---- 'FO4D' forms ----
def form_atom(type_, data, pad=True):
    return type_ + be32(len(data)) + data + (b"\0" if pad and len(data) % 2 else b"")


def form(*atoms, length=None):
    body = b"".join(atoms)
    return b"FORM" + be32(len(body) + 4 if length is None else length) + b"LAYO" + body


def obj(page, kind, role, r, name):
    return be16(page) + bytes([kind, role]) + rect(*r) + bytes([len(name)]) + name


def forms_seeds():
    font = lambda f, s, style: be16(f) + be16(s) + b"\0" * 4 + be16(style)
    full = form(form_atom(b"FONT", font(3, 12, 1)), form_atom(b"FONT", font(4, 9, -1)),
                form_atom(b"FONT", font(20, 10, 7)),
                form_atom(b"OBJT", obj(1, 2, 0, (10, 10, 30, 200), b"vName")),
                form_atom(b"OBJT", obj(1, 9, 1, (40, 10, 60, 80), b"bOK")),
                form_atom(b"OBJT", obj(1, 9, 2, (40, 90, 60, 160), b"bCancel")),
                form_atom(b"OBJT", obj(2, 9, 0, (70, 10, 90, 80), b"vCount")),
                form_atom(b"FLAG", b"\0" * 13 + be16(7) + be16(0xFFFE)),
                form_atom(b"OBJT", obj(2, 0, 0, (100, 10, 200, 200), b"aList")))
    write("forms", "seed-full", full)
    write("forms", "seed-empty", form())
    write("forms", "seed-odd", form(form_atom(b"ODD ", b"abcde"), form_atom(b"FLAG", b"\0" * 17)))
    write("forms", "seed-short-handle", full[:40])
    write("forms", "seed-long-length", form(form_atom(b"FONT", font(1, 2, 1)), length=400))


# ---- movies, made by ffmpeg (tiny: a few frames, a few milliseconds of sound) ----
def movie_seeds():
    ff = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-bitexact"]
    with tempfile.TemporaryDirectory() as tmp:
        out = os.path.join(tmp, "seed.mov")
        rows = {
            "video": ["-f", "lavfi", "-i", "testsrc=size=16x16:rate=5:duration=0.6", "-c:v", "mjpeg", "-q:v", "31"],
            "sound": ["-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.02", "-c:a", "pcm_s16be"],
            "both": ["-f", "lavfi", "-i", "testsrc=size=8x8:rate=5:duration=0.4", "-f", "lavfi", "-i",
                     "sine=sample_rate=8000:duration=0.4", "-c:v", "mjpeg", "-q:v", "31", "-c:a", "pcm_u8",
                     "-shortest"],
            "late": ["-itsoffset", "0.5", "-f", "lavfi", "-i", "testsrc=size=8x8:rate=5:duration=0.4", "-c:v",
                     "mjpeg", "-q:v", "31"],
            "tagged": ["-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.01", "-c:a", "pcm_u8", "-metadata",
                       "title=Tour", "-metadata:s:a:0", "title=Left"],
            "chapters": ["-f", "lavfi", "-i", "sine=sample_rate=8000:duration=0.2", "-c:a", "pcm_u8",
                         "-f", "ffmetadata", "-i", os.path.join(tmp, "chapters.txt"), "-map_metadata", "1",
                         "-map_chapters", "1"],
        }
        with open(os.path.join(tmp, "chapters.txt"), "w") as f:
            f.write(";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=100\ntitle=One\n"
                    "[CHAPTER]\nTIMEBASE=1/1000\nSTART=100\nEND=200\ntitle=Two\n")
        for name, args in rows.items():
            subprocess.run(ff + args + ["-f", "mov", out], check=True)
            with open(out, "rb") as f:
                data = f.read()
            write("movie_file", "seed-" + name, data)
            if name == "both":
                write("movie_file", "seed-compressed", compressed_movie(data))


# ---- JPEG and PNG images, made by ffmpeg and ImageMagick, and damaged copies of them ----
def image_seeds():
    ff = ["ffmpeg", "-hide_banner", "-loglevel", "error", "-y", "-bitexact", "-f", "lavfi", "-i",
          "testsrc=size=16x12", "-frames:v", "1"]
    im = "/usr/bin/convert"
    with tempfile.TemporaryDirectory() as tmp:
        def made(name, command):
            subprocess.run(command, check=True)
            with open(os.path.join(tmp, name), "rb") as f:
                return f.read()
        baseline = made("a.jpg", ff + ["-q:v", "5", os.path.join(tmp, "a.jpg")])
        rgba = made("a.png", ff + ["-vf", "format=rgba", os.path.join(tmp, "a.png")])
        progressive = made("p.jpg", [im, os.path.join(tmp, "a.jpg"), "-interlace", "Plane", os.path.join(tmp, "p.jpg")])
        palette = made("q.png", [im, os.path.join(tmp, "a.png"), "-colors", "8", "PNG8:" + os.path.join(tmp, "q.png")])
        interlaced = made("i.png", [im, os.path.join(tmp, "a.png"), "-interlace", "PNG", os.path.join(tmp, "i.png")])
    write("images", "seed-baseline.jpg", baseline)
    write("images", "seed-progressive.jpg", progressive)
    write("images", "seed-rgba.png", rgba)
    write("images", "seed-palette.png", palette)
    write("images", "seed-interlaced.png", interlaced)
    # Cut short in the scan; a PNG whose first chunk's CRC is wrong.
    write("images", "seed-truncated.jpg", baseline[:len(baseline) * 2 // 3])
    bad_crc = bytearray(rgba)
    bad_crc[8 + 8 + 13] ^= 0x40
    write("images", "seed-bad-crc.png", bytes(bad_crc))


def importer_seeds():
    """JPEG files with APP13 segments for the importer's marker walk (one whole, one whose length
    is written short, one whose length is below 2), and PICT data whose colour table names the grey
    system table 40."""
    with open(os.path.join(ROOT, "tests", "fixtures", "image-files", "photo.jpg"), "rb") as f:
        photo = f.read()
    def with_segment(payload, length):
        return photo[:2] + b"\xFF\xED" + be16(length) + payload + photo[2:]
    block = b"Photoshop 3.0\0" + b"8BIM" + be16(0x0404) + be16(0) + be32(5) + b"\x1C\x02\x78\x00\x00\0"
    write("importer", "seed-app13.jpg", with_segment(block, len(block) + 2))
    write("importer", "seed-app13-short.jpg", with_segment(block, len(block) - 4))
    write("importer", "seed-app13-length1.jpg", with_segment(b"", 1))
    grey = [(0xFFFF - i * 257, 0xFFFF - i * 257, 0xFFFF - i * 257) for i in range(256)]
    table = be32(40) + be16(0) + be16(255) + b"".join(be16(i) + be16(r) + be16(g) + be16(b)
                                                       for i, (r, g, b) in enumerate(grey))
    write("importer", "seed-grey40.pict", pict((0, 0, 2, 3), be16(0x0098) + pixmap(0x8004, 2, 3, 0, 0, 8, 1, 8)
                                               + table + rect(0, 0, 2, 3) + rect(0, 0, 2, 3) + be16(0)
                                               + b"\x05" * 8))


def compressed_movie(data):
    """The same movie with its movie atom (last in the file) compressed: 'moov' holding 'cmov' with
    'dcom' 'zlib' and 'cmvd' (the movie atom's size, then its bytes through zlib)."""
    pos = 0
    while pos + 8 <= len(data):
        size, kind = struct.unpack(">I4s", data[pos:pos + 8])
        if kind == b"moov":
            packed = zlib.compress(data[pos:pos + size], 9)
            cmvd = be32(12 + len(packed)) + b"cmvd" + be32(size) + packed
            cmov = be32(8 + 12 + len(cmvd)) + b"cmov" + be32(12) + b"dcomzlib" + cmvd
            return data[:pos] + be32(8 + len(cmov)) + b"moov" + cmov + data[pos + size:]
        pos += size
    raise ValueError("no movie atom")


if __name__ == "__main__":
    atoms_seeds()
    pict_seeds()
    resource_seeds()
    apple_double_seeds()
    forms_seeds()
    movie_seeds()
    image_seeds()
    importer_seeds()
