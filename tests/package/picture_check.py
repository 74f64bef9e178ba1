#!/usr/bin/env python3
"""Checks on what the installed program publishes, for check-installed.sh.

    picture_check.py pendant PICTURE LAYOUT WIDTH HEIGHT FOLDER X Y
        PICTURE is one raw picture: LAYOUT "feed" (3 bytes a pixel blue-green-red, rows
        bottom-up, as the shared-memory feed) or "bgrx" (4 bytes a pixel, rows top-down, as the
        PipeWire camera gives it). Passes when the picture shows one of the pendant frames of
        FOLDER (PNG files, drawn unscaled, colours changed by the effects after it) with its
        top-left corner at X, Y, and camera content around it; prints what it measured.

    picture_check.py node NAME < pw-dump output
        Passes when PipeWire lists a Video/Source node called NAME.
"""
import json
import os
import struct
import sys
import zlib

# A frame counts as drawn when the brightness of its opaque pixels and of the picture under them
# go together this closely (Pearson correlation). The colour filter and the beauty pass run over
# the pendants, so colours shift, but a tone curve keeps the drawing: the right frame at the right
# place scores above 0.99 here, the same frame four pixels off about 0.5.
MIN_CORRELATION = 0.9
OPAQUE = 250


def read_png(path):
    """(width, height, rows of RGBA bytes) of an 8-bit RGBA or RGB, non-interlaced PNG."""
    with open(path, "rb") as f:
        data = f.read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError(f"{path}: not a PNG file")
    at, idat, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError(f"{path}: only 8-bit RGB(A) non-interlaced pictures are read")
    channels = 4 if colour == 6 else 3
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, previous = [], bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind, line = raw[start], bytearray(raw[start + 1:start + 1 + stride])
        for i in range(stride):
            left = line[i - channels] if i >= channels else 0
            up = previous[i]
            corner = previous[i - channels] if i >= channels else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + ((left + up) >> 1)) & 0xFF
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                guess = left if pa <= pb and pa <= pc else (up if pb <= pc else corner)
                line[i] = (line[i] + guess) & 0xFF
        previous = line
        if channels == 3:
            rows.append(b"".join(bytes(line[i:i + 3]) + b"\xff" for i in range(0, stride, 3)))
        else:
            rows.append(bytes(line))
    return width, height, rows


class Picture:
    def __init__(self, path, layout, width, height):
        with open(path, "rb") as f:
            self.data = f.read()
        self.width, self.height = width, height
        self.step = 3 if layout == "feed" else 4
        self.bottom_up = layout == "feed"
        if len(self.data) < width * height * self.step:
            raise ValueError(f"{path}: {len(self.data)} bytes, too short for {width} x {height}")

    def bgr(self, x, y):
        row = self.height - 1 - y if self.bottom_up else y
        at = (row * self.width + x) * self.step
        return self.data[at], self.data[at + 1], self.data[at + 2]


def brightness(r, g, b):
    return r * 299 + g * 587 + b * 114


def frame_correlation(picture, frame, left, top):
    """How closely the picture's brightness follows the frame's over the frame's opaque pixels."""
    width, height, rows = frame
    ours, theirs = [], []
    for y in range(0, min(height, picture.height - top), 2):
        row = rows[y]
        for x in range(0, min(width, picture.width - left), 2):
            if row[x * 4 + 3] < OPAQUE:
                continue
            ours.append(brightness(row[x * 4], row[x * 4 + 1], row[x * 4 + 2]))
            b, g, r = picture.bgr(left + x, top + y)
            theirs.append(brightness(r, g, b))
    if len(ours) < 2:
        return 0.0
    mean_ours, mean_theirs = sum(ours) / len(ours), sum(theirs) / len(theirs)
    covariance = sum((a - mean_ours) * (b - mean_theirs) for a, b in zip(ours, theirs))
    spread_ours = sum((a - mean_ours) ** 2 for a in ours)
    spread_theirs = sum((b - mean_theirs) ** 2 for b in theirs)
    if spread_ours == 0 or spread_theirs == 0:
        return 0.0
    return covariance / (spread_ours * spread_theirs) ** 0.5


def camera_spread(picture):
    """Standard deviation of the brightness in the picture's middle, where the face is."""
    values = []
    for y in range(picture.height // 4, picture.height * 3 // 4, 8):
        for x in range(picture.width // 3, picture.width * 2 // 3, 8):
            b, g, r = picture.bgr(x, y)
            values.append((r * 299 + g * 587 + b * 114) / 1000.0)
    mean = sum(values) / len(values)
    return (sum((v - mean) ** 2 for v in values) / len(values)) ** 0.5


def check_pendant(args):
    path, layout, width, height, folder, left, top = args
    picture = Picture(path, layout, int(width), int(height))
    names = sorted(n for n in os.listdir(folder) if n.endswith(".png"))
    if not names:
        print(f"no pendant frames in {folder}")
        return 1
    best, best_name = -1.0, None
    for name in names:
        score = frame_correlation(picture, read_png(os.path.join(folder, name)), int(left),
                                  int(top))
        if score > best:
            best, best_name = score, name
    spread = camera_spread(picture)
    print(f"best pendant frame {best_name}: correlation {best:.3f} at {left}, {top}; "
          f"camera picture spread {spread:.1f}")
    if best < MIN_CORRELATION:
        print(f"the pendant of {folder} is not drawn at {left}, {top}")
        return 1
    # The face clip and the portrait have features; an empty or single-colour picture has none.
    if spread < 8.0:
        print("the middle of the picture is flat: no camera picture under the decoration")
        return 1
    return 0


def check_node(args):
    (name,) = args
    objects = json.load(sys.stdin)
    for item in objects:
        if item.get("type") != "PipeWire:Interface:Node":
            continue
        props = (item.get("info") or {}).get("props") or {}
        if props.get("node.name") == name and props.get("media.class") == "Video/Source":
            print(f"node {item.get('id')} \"{name}\" ({props.get('media.class')})")
            return 0
    return 1


def main():
    if len(sys.argv) >= 2 and sys.argv[1] == "pendant" and len(sys.argv) == 9:
        return check_pendant(sys.argv[2:])
    if len(sys.argv) == 3 and sys.argv[1] == "node":
        return check_node(sys.argv[2:])
    print(__doc__, file=sys.stderr)
    return 2


if __name__ == "__main__":
    sys.exit(main())
