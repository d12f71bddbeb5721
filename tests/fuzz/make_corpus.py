#!/usr/bin/env python3
"""Writes the fuzz targets' seed corpora into tests/fuzz/corpus/<target>/.

Small, real inputs of every format the program reads, including the hostile
shapes each reader must refuse (member names leaving the folder, links,
truncated files).  Needs bsdtar for the 7z seeds.  Run from anywhere; the
committed corpus is this script's output.
"""
import io
import os
import shutil
import struct
import subprocess
import tempfile
import zipfile
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "corpus")


def put(target, name, data):
    folder = os.path.join(ROOT, target)
    os.makedirs(folder, exist_ok=True)
    if isinstance(data, str):
        data = data.encode("latin-1")
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


MANIFEST = """I
900 Volarix manifest written by mkdvd
INSTALLER

DIR Volarix 9/Aircraft/Business Jet/
FILE 0 0 0 4 10 b762b15c3431802a31c836c6d45c329e Business Jet.acf
FILE 0 0 0 1 2 1877f935e6d69ca329ec806b61ebe355 Readme.txt
DIR Volarix 9/Aircraft/Business Jet/liveries/Default/
FILE 0 0 0 1 1 a3762192cd3f2c0b42b82b7c8be3edf8 livery.txt
FILE 0 0 0 1 1 69b23426c011fbf45d07b89f04fa17fb livery.txt
FILE 0 0 0 1 1 GONE livery.txt
DIR Volarix 9/
FILE 1 3 7 12.5 40.25 3ee46722ac6be5721c0bf339a28c9704 Volarix-x86_64
FILE 2 2 0 1e3 2 aee6faa1f85c2637d56195f22f46e511 Volarix.exe
"""


def text_seeds():
    put("manifest", "mkdvd.txt", MANIFEST)
    put("manifest", "old_format.txt", MANIFEST.replace("900 Volarix", "840 Volarix"))
    put("manifest", "crlf.txt", MANIFEST.replace("\n", "\r\n"))
    put("manifest", "no_file_name.txt", "I\n900 x\nINSTALLER\nDIR a/b/\nFILE 0 0 0 1 1 GONE \n")
    put("manifest", "outside.txt", "I\n900 x\nINSTALLER\nDIR ../../etc/\nFILE 0 0 0 1 1 GONE passwd\n"
        "DIR /etc/\nFILE 0 0 0 1 1 GONE shadow\n")
    put("dvd_version", "dvd.txt", "I\n900 Volarix DVD identification\nDVD\nVERSION Volarix 9\n")
    put("dvd_version", "two.txt", "I\r\n900\r\nDVD\r\nVERSION  Volarix 10 \r\nVERSION Volarix 9\n")
    put("dvd_version", "wrong_type.txt", "I\n900 x\nINSTALLER\nVERSION Volarix 9\n")
    put("servers", "two.txt", "I\n900 servers\nSERVERS\nSERVER 127.0.0.1:8080 /vx10/ Mirror A\n"
        "SERVER mirror.example:80 /vx10/ Mirror B\nVERSION Volarix 10\n")
    put("servers", "eleven.txt", "I\n900 s\nSERVERS\n" + "".join(
        "SERVER h%d /p/ Name %d\n" % (i, i) for i in range(11)))
    put("servers", "bad_path.txt", "I\n900 s\nSERVERS\nSERVER h:99999 p/ N\nSERVER h /p N\n")
    put("prefs", "full.prf", "I\n9002 version\n_use_max_cpu 0\n_rename_folder 1\n_stream_count 4\n"
        "_log_actions 1\n_always_ask_dir 0\n_dest_dir_path /home/pilot/Volarix 9/\n"
        "_proxy_host proxy.example\n_proxy_port 3128\n_proxy_port_int 3128\n")
    put("prefs", "odd.prf", "I\r\n9002\r\n\t_stream_count   -12x\r\n_proxy_host\r\n"
        "_dest_dir_path  trailing  \n_proxy_port_int 99999999999\n")
    put("xmap", "text.txt", MANIFEST)
    put("xmap", "prefs.txt", "I\n9002 version\n_stream_count 4\n")
    put("xmap", "binary_le.bin", b"i" + struct.pack("<i", 2) + bytes(range(24)))
    put("xmap", "binary_be.bin", b"a" + struct.pack(">i", 900) + bytes(range(13)))
    put("xmap", "numbers.txt", "A\n-2147483648 x\nINSTALLER\n+5 -0 99999999999 - +\n\0tail")


HTTP = [
    ("ok.txt", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nContent-Type: application/zip\r\n\r\nhello"),
    ("http10.txt", "HTTP/1.0 200 Fine thanks\r\nX: a: b\r\nContent-Length: 3\r\n\r\nxyz"),
    ("not_found.txt", "HTTP/1.1 404 Not Found\r\nContent-Length: 9\r\n\r\nnot found"),
    ("short.txt", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nonly a part"),
    ("long.txt", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\ntoo long a body"),
    ("no_length.txt", "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\nuntil the end"),
    ("lf_only.txt", "HTTP/1.1 200 OK\nContent-Length: 2\n\nok"),
    ("bad_length.txt", "HTTP/1.1 200 OK\r\nContent-Length: -7\r\nContent-Length: 1e99\r\n\r\nx"),
    ("folded.txt", "HTTP/1.1 301 Moved\r\nLocation: http://elsewhere/\r\n  continued\r\n\r\n"),
]


def zip_bytes(members, method=zipfile.ZIP_DEFLATED):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", method) as z:
        for name, data, mode in members:
            info = zipfile.ZipInfo(name, date_time=(2024, 1, 1, 0, 0, 0))
            info.compress_type = method
            if mode:
                info.external_attr = mode << 16
                info.create_system = 3
            z.writestr(info, data)
    return buf.getvalue()


def zip_seeds():
    put("zip", "one.zip", zip_bytes([("Readme.txt", b"Read me first.\n" * 20, 0)]))
    put("zip", "stored.zip", zip_bytes([("a/b/c.txt", b"abc", 0)], zipfile.ZIP_STORED))
    put("zip", "folders.zip", zip_bytes([("d/", b"", 0o40755), ("d/e.bin", bytes(range(256)), 0)]))
    put("zip", "dotdot.zip", zip_bytes([("../escape.txt", b"x", 0), ("a/../../b.txt", b"y", 0)]))
    put("zip", "absolute.zip", zip_bytes([("/tmp/absolute.txt", b"x", 0)]))
    put("zip", "link.zip", zip_bytes([("up", b"..", 0o120777), ("up/through.txt", b"x", 0),
                                      ("ok_link", b"Readme.txt", 0o120777)]))
    whole = zip_bytes([("cut.txt", b"0123456789" * 50, 0)])
    put("zip", "truncated.zip", whole[: len(whole) // 2])
    flipped = bytearray(whole)
    flipped[40] ^= 0x10
    put("zip", "flipped.zip", bytes(flipped))


def sevenzip_seeds():
    if not shutil.which("bsdtar"):
        print("bsdtar is missing: 7z seeds not written")
        return
    with tempfile.TemporaryDirectory() as work:
        src = os.path.join(work, "src")
        os.makedirs(os.path.join(src, "Global Scenery"))
        with open(os.path.join(src, "Global Scenery", "+50-010.dsf"), "wb") as f:
            f.write(bytes(range(256)) * 8)
        with open(os.path.join(src, "small.txt"), "wb") as f:
            f.write(b"small\n")
        os.symlink("small.txt", os.path.join(src, "link"))
        for method in ("lzma2", "lzma1", "deflate", "bzip2", "copy"):
            out = os.path.join(work, method + ".7z")
            subprocess.run(["bsdtar", "--format", "7zip", "--options", "7zip:compression=" + method,
                            "-cf", out, "-C", src, "."], check=True)
            with open(out, "rb") as f:
                data = f.read()
            put("7z", method + ".7z", data)
            if method == "lzma2":
                put("7z", "truncated.7z", data[: len(data) - 40])
        escape = os.path.join(work, "escape.7z")
        subprocess.run(["bsdtar", "--format", "7zip", "-cf", escape, "-C", src, "-s", ",^,../,",
                        "small.txt"], check=True)
        with open(escape, "rb") as f:
            put("7z", "dotdot.7z", f.read())


def bmp_bytes(w, h, depth=24, compression=0):
    row = (w * depth // 8 + 3) & ~3
    pixels = bytes((x * 37 + y * 11) & 0xFF for y in range(h) for x in range(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, depth, compression, len(pixels), 2835, 2835, 0, 0)
    return header + info + pixels


def png_bytes(w, h, colour_type, depth=8, interlace=0):
    channels = {0: 1, 2: 3, 3: 1, 4: 2, 6: 4}[colour_type]
    raw = b"".join(b"\0" + bytes((x * 13 + y * 7) & 0xFF for x in range(w * channels * depth // 8))
                   for y in range(h))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))
    out = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, depth, colour_type, 0, 0,
                                                            interlace))
    if colour_type == 3:
        out += chunk(b"PLTE", bytes(range(48)))
    return out + chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b"")


def dds_bytes(w, h, four_cc=None, bits=32, mips=1):
    flags = 0x1 | 0x2 | 0x4 | 0x1000 | (0x20000 if mips > 1 else 0)
    if four_cc:
        pf = struct.pack("<II4sIIIII", 32, 0x4, four_cc, 0, 0, 0, 0, 0)
        block = 8 if four_cc == b"DXT1" else 16
        size = sum(max(1, (w >> i) // 4 or 1) * max(1, (h >> i) // 4 or 1) * block for i in range(mips))
    else:
        masks = (0xFF0000, 0xFF00, 0xFF, 0xFF000000 if bits == 32 else 0)
        pf = struct.pack("<IIIIIIII", 32, 0x40 | (0x1 if bits == 32 else 0), 0, bits, *masks)
        size = sum(max(1, w >> i) * max(1, h >> i) * bits // 8 for i in range(mips))
    header = struct.pack("<4sIIIIIII", b"DDS ", 124, flags, h, w, 0, 0, mips) + bytes(44) + pf
    header += struct.pack("<IIIII", 0x1000, 0, 0, 0, 0)
    return header + bytes((i * 29) & 0xFF for i in range(size))


def image_seeds():
    put("bmp", "rgb_3x2.bmp", bmp_bytes(3, 2))
    put("bmp", "rgb_16x16.bmp", bmp_bytes(16, 16))
    put("bmp", "top_down.bmp", bmp_bytes(4, 4)[:22] + struct.pack("<i", -4) + bmp_bytes(4, 4)[26:])
    put("bmp", "deep.bmp", bmp_bytes(2, 2, depth=32))
    put("bmp", "rle.bmp", bmp_bytes(2, 2, compression=1))
    put("bmp", "cut.bmp", bmp_bytes(8, 8)[:80])
    put("png", "grey.png", png_bytes(5, 3, 0))
    put("png", "rgb.png", png_bytes(4, 4, 2))
    put("png", "rgba.png", png_bytes(3, 7, 6))
    put("png", "palette.png", png_bytes(4, 2, 3))
    put("png", "grey_alpha16.png", png_bytes(2, 2, 4, depth=16))
    put("png", "interlaced.png", png_bytes(9, 9, 2, interlace=1))
    put("png", "cut.png", png_bytes(16, 16, 2)[:60])
    put("dds", "dxt1.dds", dds_bytes(8, 8, b"DXT1", mips=4))
    put("dds", "dxt3.dds", dds_bytes(4, 4, b"DXT3"))
    put("dds", "dxt5.dds", dds_bytes(16, 8, b"DXT5", mips=5))
    put("dds", "bgra.dds", dds_bytes(4, 2, bits=32, mips=3))
    put("dds", "bgr.dds", dds_bytes(3, 3, bits=24))
    put("dds", "short.dds", dds_bytes(64, 64, b"DXT1")[:300])


def main():
    shutil.rmtree(ROOT, ignore_errors=True)
    text_seeds()
    for name, data in HTTP:
        put("http", name, data)
    zip_seeds()
    sevenzip_seeds()
    image_seeds()


if __name__ == "__main__":
    main()
