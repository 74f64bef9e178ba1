#!/usr/bin/env python3
"""Draws every picture of the studio and writes the resource collection that lists them.

For each resource path the drawing is written as SVG and rendered with rsvg-convert at 1x and
at 2x (Qt's "@2x" name beside it). A picture is rendered again only when its drawing changed or
a rendering is missing, so a rebuild after a small edit is quick.

Every picture is drawn in Chinese and in English (words_en.py). The English drawings that differ
(the pictures with words) are written under "en/" and listed a second time in the collection, in
a block marked lang="en" under the same paths: Qt then serves them whenever the default locale
is English, and the Chinese ones otherwise.

usage: make_art.py --out <folder> --qrc <file.qrc> [--jobs N] [--list]
"""
import argparse
import concurrent.futures
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import chrome  # noqa: E402
import dialogs  # noqa: E402
import pages  # noqa: E402
import kit  # noqa: E402
from kit import Registry  # noqa: E402

LANGUAGES = ("zh", "en")


def collect(lang="zh"):
    kit.set_language(lang)
    reg = Registry()
    for module in (chrome, pages, dialogs):
        module.register(reg)
    kit.set_language("zh")
    return reg.pictures


def translated(pictures, english):
    """The English drawings that differ from the Chinese ones."""
    return {path: drawing for path, drawing in english.items() if drawing != pictures[path]}


def file_of(path):
    """Resource path -> file inside the output folder (the path without ':/')."""
    rel = path[2:]
    if ".." in rel.split("/") or rel.startswith("/"):
        raise ValueError(f"resource path leaves the collection: {path}")
    return rel


def at2x(rel):
    """Qt looks for the @2x file by putting '@2x' before the last suffix, or at the end."""
    head, tail = os.path.split(rel)
    dot = tail.rfind(".")
    if dot == -1:
        return os.path.join(head, tail + "@2x")
    return os.path.join(head, tail[:dot] + "@2x" + tail[dot:])


def render(svg_file, png_file, width, height):
    os.makedirs(os.path.dirname(png_file), exist_ok=True)
    partial = png_file + ".part"
    subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png",
                    "-o", partial, svg_file], check=True)
    os.replace(partial, png_file)


def write_if_changed(target, content):
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == content:
                return False
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with open(target + ".part", "w", encoding="utf-8") as f:
        f.write(content)
    os.replace(target + ".part", target)
    return True


def qrc_blocks(pictures, png_root, qrc_dir, lang=None):
    groups = {}
    for path in sorted(pictures):
        rel = file_of(path)
        prefix, _, alias = rel.partition("/")
        groups.setdefault(prefix, []).append(alias)
    marked = f' lang="{lang}"' if lang else ""
    out = []
    for prefix in sorted(groups):
        out.append(f'  <qresource prefix="/{prefix}"{marked}>')
        for alias in groups[prefix]:
            for name in (alias, at2x(alias)):
                source = os.path.relpath(os.path.join(png_root, prefix, name), qrc_dir)
                out.append(f'    <file alias="{xml(name)}">{xml(source)}</file>')
        out.append('  </qresource>')
    return out


def qrc_text(pictures, png_root, qrc_dir, english=None):
    out = ['<!DOCTYPE RCC>', '<RCC version="1.0">']
    out += qrc_blocks(pictures, png_root, qrc_dir)
    if english:
        out += qrc_blocks(english, os.path.join(png_root, "en"), qrc_dir, "en")
    out.append('</RCC>')
    return "\n".join(out) + "\n"


def xml(s):
    return s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--out", required=True, help="folder for the SVG drawings and PNGs")
    parser.add_argument("--qrc", required=True, help="resource collection file to write")
    parser.add_argument("--jobs", type=int, default=2)
    parser.add_argument("--list", action="store_true", help="print path and size of each picture")
    args = parser.parse_args()

    pictures = collect()
    english = translated(pictures, collect("en"))
    if args.list:
        for path, (w, h, _) in sorted(pictures.items()):
            print(f"{path}\t{w}x{h}" + ("\ten" if path in english else ""))
        return 0

    svg_root = os.path.join(args.out, "svg")
    png_root = os.path.join(args.out, "png")
    work = []
    for folder, drawings in (("", pictures), ("en", english)):
        for path, (w, h, drawing) in sorted(drawings.items()):
            rel = os.path.join(folder, file_of(path)) if folder else file_of(path)
            svg_file = os.path.join(svg_root, rel + ".svg")
            changed = write_if_changed(svg_file, drawing)
            for png_rel, scale in ((rel, 1), (at2x(rel), 2)):
                png_file = os.path.join(png_root, png_rel)
                if changed or not os.path.exists(png_file):
                    work.append((svg_file, png_file, w * scale, h * scale))

    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for job in [pool.submit(render, *item) for item in work]:
            job.result()

    qrc_dir = os.path.dirname(os.path.abspath(args.qrc))
    write_if_changed(os.path.abspath(args.qrc), qrc_text(pictures, os.path.abspath(png_root),
                                                         qrc_dir, english))
    if work:
        print(f"studio art: {len(work)} of {2 * (len(pictures) + len(english))} renderings made")
    return 0


if __name__ == "__main__":
    sys.exit(main())
