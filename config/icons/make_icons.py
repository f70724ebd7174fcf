#!/usr/bin/env python3
"""Writes the five bundle icon files from the same picture as the window icon:
a cyan disc on navy. Run it again only when the picture changes; the files are
committed so that a build needs no image tools."""
import struct
import zlib
from pathlib import Path

NAVY = (0, 0, 128, 255)
CYAN = (0, 255, 255, 255)


def pixel(x, y, size):
    # Scaled from the 256-pixel master: disc centre (127.5, 128), radius 78.
    s = 256.0 / size
    cx, cy = (x + 0.5) * s - 0.5, (y + 0.5) * s - 0.5
    return CYAN if (cx - 127.5) ** 2 + (cy - 128) ** 2 < 78 ** 2 else NAVY


def png(size):
    rows = b"".join(b"\0" + b"".join(bytes(pixel(x, y, size)) for x in range(size)) for y in range(size))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)
    return b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(rows, 9)) + chunk(b"IEND", b"")


def ico(sizes):
    images = [png(s) for s in sizes]
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for s, data in zip(sizes, images):
        out += struct.pack("<BBBBHHII", s % 256, s % 256, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(images)


def icns(entries):
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in entries)
    return b"icns" + struct.pack(">I", 8 + len(body)) + body


here = Path(__file__).resolve().parent
(here / "32x32.png").write_bytes(png(32))
(here / "128x128.png").write_bytes(png(128))
(here / "128x128@2x.png").write_bytes(png(256))
(here / "icon.icns").write_bytes(icns([(b"ic07", png(128)), (b"ic08", png(256))]))
(here / "icon.ico").write_bytes(ico([32, 64, 256]))
