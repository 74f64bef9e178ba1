#!/usr/bin/env python3
"""Writes the seed corpora of the text and bundle fuzz targets into corpus/<target>/.

Small valid inputs and edge cases, made from scratch. The tracker seeds take the stated
dimensions of the generated tracker bundle's face detector, so give the bundle's path:
    fuzz/write-seeds.py build/share/vantorelle/assets/v3.bundle
The picture seeds (corpus/picture/) are tiny files made by ffmpeg's test source and by
tests/effectmanager/PictureReaderTest.cpp; they are kept as they are.
"""
import math
import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def write(target, name, data):
    folder = os.path.join(HERE, "corpus", target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as out:
        out.write(data if isinstance(data, bytes) else data.encode())


# dlib's stored numbers: a control byte (byte count, bit 7 for negative), then the bytes.
def dlib_int(value):
    negative = value < 0
    value = -value if negative else value
    body = bytearray()
    while True:
        body.append(value & 0xFF)
        value >>= 8
        if value == 0:
            break
    return bytes([len(body) | (0x80 if negative else 0)]) + bytes(body)


def dlib_double(value):
    if value == 0:
        return dlib_int(0) + dlib_int(0)
    mantissa, exponent = math.frexp(value)
    return dlib_int(int(mantissa * (1 << 53))) + dlib_int(exponent - 53)


def detector(dimensions, filters=1, rows=None):
    out = dlib_int(2) + dlib_int(1) + dlib_int(0) + dlib_int(0) + dlib_int(8)
    for value in (1, 80, 80, 1000, 40, 40):
        out += dlib_int(value)
    out += dlib_double(0.0) + dlib_int(dimensions) + dlib_double(0.3) + dlib_double(1.0)
    out += dlib_int(filters)
    for _ in range(filters):
        count = dimensions + 1 if rows is None else rows
        out += dlib_int(-count) + dlib_int(-1) + dlib_double(0.0) * count
    return out


def landmarks():
    parts, cascades, trees, depth, features = 68, 1, 1, 1, 2
    out = b"LMK1" + struct.pack("<5I", parts, cascades, trees, depth, features)
    out += struct.pack("<f", 0.5) * (2 * parts)
    out += struct.pack("<HHff", 30, 0, 0.1, -0.1) + struct.pack("<HHff", 36, 0, 0.0, 0.2)
    out += struct.pack("<HHf", 0, 1, 3.0)
    for _ in range(2):
        out += struct.pack("<f", 0.01) + struct.pack("<h", 5) * (2 * parts)
    return out


def stated_dimensions(bundle_path):
    data = open(bundle_path, "rb").read()
    count = struct.unpack_from("<I", data, 12)[0]
    for i in range(count):
        row = data[32 + 64 * i: 96 + 64 * i]
        if row[:40].rstrip(b"\0") == b"detector":
            offset, size = struct.unpack_from("<QQ", row, 40)
            blob = data[offset: offset + size]
            # version, scanner version, 2 pyramid sizes, cell, padding, 2 window sides,
            # levels, 2 layer sides, then the norm strength (two numbers) and the dimensions
            at2 = 0
            values = []
            while len(values) < 14:
                control = blob[at2]
                n = control & 0x0F
                values.append(int.from_bytes(blob[at2 + 1: at2 + 1 + n], "little"))
                at2 += 1 + n
            return values[13]
    raise SystemExit("no detector in " + bundle_path)


def main():
    dimensions = stated_dimensions(sys.argv[1]) if len(sys.argv) > 1 else 4464

    write("profile_ini", "config.ini",
          "[Capture]\nwidth=640.000000\nheight=480.000000\n[beauty]\nblur=3\n")
    write("profile_ini", "bom-crlf.ini", "\ufeff[Service]\r\nServiceHost = example.org \r\n")
    write("profile_ini", "empty.ini", "")
    write("profile_ini", "long-value.ini", "[capture]\nWIDTH=" + "9" * 400 + "\n")
    write("profile_ini", "odd-lines.ini",
          "key-before-section=1\n[\n[]\n[Capture\n=novalue\n; comment\n[CAPTURE]\nwidth=\"7\"\n")
    write("profile_ini", "numbers.ini", "[Capture]\nwidth=-99999999999999999999\nheight=nan\n"
          "[beauty]\nfilter=1e999\n")

    write("manifest", "tracker.txt", "kind tracker\n# comment\n")
    write("manifest", "beauty.txt", "kind beauty\nwhiten strength=4 background=0.3\n"
          "rosy strength=0.2\nsmooth radius=0.05 edge=0.1 amount=0.8\nwarp eye=0.2 cheek=0.1\n")
    write("manifest", "prop.txt", "kind prop\npart image=a anchor=nose x=0 y=-1 width=2 "
          "pivot=0.5,1 bob=0.1 period=30 side=-1\n")
    write("manifest", "edges.txt", "kind\n=x\na b=\nc d=1,2,3 e=nan f=1e400\n\x01\n")

    write("tracker_bundle", "detector", b"\x00" + detector(dimensions))
    write("tracker_bundle", "detector-short-weights", b"\x00" + detector(dimensions, 1, 100))
    write("tracker_bundle", "detector-header", b"\x00" + detector(dimensions, 0))
    write("tracker_bundle", "landmarks", b"\x01" + landmarks())
    write("tracker_bundle", "landmarks-header", b"\x01" + landmarks()[:24])
    write("tracker_bundle", "bundle", b"\x02manifest\nkind tracker\n@@@@detector\n" +
          detector(dimensions) + b"@@@@landmarks\n" + landmarks())

    looks = (b"manifest\nkind looks\ndefault name=a\n@@@@look:a\n" + struct.pack("<I", 2) +
             bytes(range(24)) + b"@@@@look:b\n" + struct.pack("<I", 3) + bytes(81))
    write("item_bundle", "looks", looks)
    write("item_bundle", "beauty", b"manifest\nkind beauty\nwhiten strength=2 background=0.5\n"
          b"smooth radius=0.1 edge=0.1 amount=0.5\nwarp eye=0.2 cheek=0.1\n@@@@skin\n" +
          bytes((i * 7) & 0xFF for i in range(4096)))
    write("item_bundle", "prop", b"manifest\nkind prop\npart image=dot anchor=nose x=0 y=0 "
          b"width=1 pivot=0.5,0.5 bob=0.1 period=20\n@@@@image:dot\n" +
          struct.pack("<II", 2, 1) + bytes([10, 20, 30, 255, 0, 0, 0, 0]))
    write("item_bundle", "prop-bad-size", b"manifest\nkind prop\npart image=dot anchor=eyes "
          b"x=0 y=0 width=1 pivot=0,0\n@@@@image:dot\n" + struct.pack("<II", 65535, 65535))

    write("json_reply", "version.json",
          '{"status":1,"result":{"maxVersion":"1.15","url":"https://example.org/x"}}')
    write("json_reply", "feedback.json", '{"succ":true,"message":"\\u611f\\u8c22","content":{}}')
    write("json_reply", "types.json",
          '{"status":"1","result":[1,2],"url":null,"maxVersion":1e400,"first":-0.0}')
    write("json_reply", "deep.json", "[" * 200 + "]" * 200)
    write("json_reply", "broken.json", '{"status":1,"result":{"url":"')

    # Sun raster, 2 x 2, 24 bits.
    write("picture", "tiny.ras", struct.pack(">8I", 0x59A66A95, 2, 2, 24, 12, 1, 0, 0) +
          bytes(12))


if __name__ == "__main__":
    main()
