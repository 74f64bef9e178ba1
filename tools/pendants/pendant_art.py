#!/usr/bin/env python3
"""Draws the animated pendant badges and the idle card.

Every frame is an SVG drawing rendered by rsvg-convert. The list of frame files (folder, name,
place in the sequence) comes from the program itself (vh_pendant_names), so the pictures always
carry the exact names the pendant definitions ask for.

usage: pendant_art.py --names <vh_pendant_names> --out <data folder> [--jobs N]
"""
import argparse
import concurrent.futures
import math
import os
import random
import subprocess
import sys
import tempfile

FONT = "WenQuanYi Micro Hei, Noto Sans CJK SC, Droid Sans Fallback, sans-serif"


def wave(t, cycles=1.0, phase=0.0):
    """0..1..0 over each cycle."""
    return 0.5 - 0.5 * math.cos(2 * math.pi * (t * cycles + phase))


def bump(t, centre, width):
    """A smooth pulse around centre, 0 outside centre +- width."""
    d = abs(t - centre)
    if d >= width:
        return 0.0
    return 0.5 + 0.5 * math.cos(math.pi * d / width)


def heart_path(cx, cy, s):
    """A heart of width about 2s centred on (cx, cy)."""
    return (f"M{cx:.2f},{cy + 0.85 * s:.2f} "
            f"C{cx - 1.35 * s:.2f},{cy - 0.05 * s:.2f} {cx - 0.95 * s:.2f},{cy - 1.05 * s:.2f} "
            f"{cx:.2f},{cy - 0.45 * s:.2f} "
            f"C{cx + 0.95 * s:.2f},{cy - 1.05 * s:.2f} {cx + 1.35 * s:.2f},{cy - 0.05 * s:.2f} "
            f"{cx:.2f},{cy + 0.85 * s:.2f}Z")


def star_path(cx, cy, outer, inner, points=5, turn=0.0):
    coords = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.pi * i / points - math.pi / 2 + turn
        coords.append(f"{cx + r * math.cos(a):.2f},{cy + r * math.sin(a):.2f}")
    return "M" + " L".join(coords) + "Z"


def sparkle(cx, cy, size, opacity, colour="#ffffff"):
    if size <= 0.3 or opacity <= 0.02:
        return ""
    s = size
    path = (f"M{cx:.2f},{cy - s:.2f} Q{cx + 0.18 * s:.2f},{cy - 0.18 * s:.2f} {cx + s:.2f},{cy:.2f} "
            f"Q{cx + 0.18 * s:.2f},{cy + 0.18 * s:.2f} {cx:.2f},{cy + s:.2f} "
            f"Q{cx - 0.18 * s:.2f},{cy + 0.18 * s:.2f} {cx - s:.2f},{cy:.2f} "
            f"Q{cx - 0.18 * s:.2f},{cy - 0.18 * s:.2f} {cx:.2f},{cy - s:.2f}Z")
    return f'<path d="{path}" fill="{colour}" opacity="{opacity:.3f}"/>'


def caption(text, x, y, size, fill, stroke, stroke_width, spacing=2):
    return (f'<text x="{x}" y="{y}" font-family="{FONT}" font-size="{size}" font-weight="bold" '
            f'text-anchor="middle" letter-spacing="{spacing}" fill="{fill}" stroke="{stroke}" '
            f'stroke-width="{stroke_width}" stroke-linejoin="round" paint-order="stroke">'
            f'{text}</text>')


SHADOW = ('<filter id="shadow" x="-30%" y="-30%" width="160%" height="160%">'
          '<feGaussianBlur in="SourceAlpha" stdDeviation="5" result="blur"/>'
          '<feOffset in="blur" dx="0" dy="5" result="offset"/>'
          '<feFlood flood-color="#1a0610" flood-opacity="0.40" result="colour"/>'
          '<feComposite in="colour" in2="offset" operator="in" result="shadow"/>'
          '<feMerge><feMergeNode in="shadow"/><feMergeNode in="SourceGraphic"/></feMerge>'
          '</filter>'
          '<filter id="glow" x="-50%" y="-50%" width="200%" height="200%">'
          '<feGaussianBlur stdDeviation="6"/></filter>')


def svg(body, defs="", width=300, height=300):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{SHADOW}{defs}</defs>{body}</svg>')


# --- the six badges; t runs from 0 to 1 over the sequence ---------------------------------------

def follow_badge(t):
    """点关注: a pink button with a beating heart, a ripple and a passing shine."""
    beat = 1.0 + 0.22 * bump(t, 0.28, 0.28) + 0.10 * bump(t, 0.70, 0.2)
    ripple = (t * 1.4) % 1.0
    shine_x = -80 + 420 * t
    defs = ('<linearGradient id="pill" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ff7eb3"/><stop offset="1" stop-color="#ef2d72"/>'
            '</linearGradient>'
            '<linearGradient id="shine" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#fff" stop-opacity="0"/>'
            '<stop offset="0.5" stop-color="#fff" stop-opacity="0.55"/>'
            '<stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>'
            '<clipPath id="pillclip"><rect x="18" y="108" width="264" height="84" rx="42"/>'
            '</clipPath>')
    body = ['<g filter="url(#shadow)">',
            '<rect x="18" y="108" width="264" height="84" rx="42" fill="url(#pill)" '
            'stroke="#ffffff" stroke-width="6"/>',
            '</g>',
            f'<g clip-path="url(#pillclip)"><rect x="{shine_x:.1f}" y="100" width="60" height="100" '
            f'fill="url(#shine)" transform="skewX(-20)"/></g>',
            f'<circle cx="72" cy="150" r="{34 + 40 * ripple:.1f}" fill="none" stroke="#ffffff" '
            f'stroke-width="{5 * (1 - ripple):.2f}" opacity="{0.8 * (1 - ripple):.3f}"/>',
            '<circle cx="72" cy="150" r="34" fill="#ffffff"/>',
            f'<path d="{heart_path(72, 152, 20 * beat)}" fill="#ef2d72"/>',
            caption("点关注", 182, 168, 50, "#ffffff", "#c81d5c", 5),
            sparkle(262, 104, 12 * wave(t, 1, 0.1), 0.95),
            sparkle(36, 196, 9 * wave(t, 1, 0.55), 0.9)]
    return svg("".join(body), defs)


def company_badge(t):
    """陪伴你: a night-sky medallion with a rocking moon, twinkling stars and an orbiting heart."""
    rock = 9 * math.sin(2 * math.pi * t)
    orbit = 2 * math.pi * t
    hx, hy = 150 + 70 * math.cos(orbit), 112 + 30 * math.sin(orbit)
    defs = ('<radialGradient id="sky" cx="50%" cy="35%" r="70%">'
            '<stop offset="0" stop-color="#6c5ce7"/><stop offset="1" stop-color="#2d1b69"/>'
            '</radialGradient>'
            '<linearGradient id="ribbon" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ff9ecb"/><stop offset="1" stop-color="#e0568f"/>'
            '</linearGradient>'
            '<linearGradient id="moon" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#fff6c2"/><stop offset="1" stop-color="#ffc94a"/>'
            '</linearGradient>'
            '<mask id="crescent"><rect width="300" height="300" fill="#fff"/>'
            '<circle cx="170" cy="98" r="40" fill="#000"/></mask>')
    stars = []
    for i, (sx, sy, r) in enumerate([(98, 78, 6), (205, 150, 5), (118, 158, 4), (200, 70, 4),
                                     (86, 122, 3.5)]):
        stars.append(f'<path d="{star_path(sx, sy, r * (0.7 + 0.6 * wave(t, 2, i / 5)), r * 0.4)}" '
                     f'fill="#fff8d6" opacity="{0.45 + 0.55 * wave(t, 2, i / 5):.3f}"/>')
    body = ['<g filter="url(#shadow)">',
            '<circle cx="150" cy="118" r="96" fill="url(#sky)" stroke="#ffffff" stroke-width="7"/>',
            '</g>',
            "".join(stars),
            f'<g transform="rotate({rock:.2f} 150 118)">',
            '<circle cx="148" cy="116" r="46" fill="url(#moon)" mask="url(#crescent)"/>',
            '</g>',
            f'<path d="{heart_path(hx, hy, 11)}" fill="#ff6fa8" stroke="#fff" stroke-width="2.5"/>',
            '<g filter="url(#shadow)">',
            '<path d="M28,214 L58,208 L58,262 L28,268 L42,241 Z" fill="#c2457a"/>',
            '<path d="M272,214 L242,208 L242,262 L272,268 L258,241 Z" fill="#c2457a"/>',
            '<path d="M52,200 Q150,184 248,200 L248,256 Q150,240 52,256 Z" fill="url(#ribbon)" '
            'stroke="#ffffff" stroke-width="4"/>',
            '</g>',
            caption("陪伴你", 150, 240, 42, "#ffffff", "#b8346e", 5, 4)]
    return svg("".join(body), defs)


def hug_badge(t):
    """抱抱: a round bear that opens its arms and hugs a heart, with hearts floating up."""
    squeeze = wave(t, 1)
    arm = 38 * (1 - squeeze)
    heart_scale = 0.85 + 0.3 * squeeze
    defs = ('<radialGradient id="fur" cx="45%" cy="40%" r="65%">'
            '<stop offset="0" stop-color="#d9a06b"/><stop offset="1" stop-color="#a8683a"/>'
            '</radialGradient>'
            '<linearGradient id="tag" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#ffb347"/><stop offset="1" stop-color="#ff7a3d"/>'
            '</linearGradient>')
    floats = []
    for i, (fx, phase) in enumerate([(62, 0.0), (238, 0.33), (214, 0.66)]):
        k = (t + phase) % 1.0
        floats.append(f'<path d="{heart_path(fx + 6 * math.sin(6.28 * k), 150 - 110 * k, 9 + 4 * i % 3)}" '
                      f'fill="#ff5f8f" opacity="{(1 - k) * 0.9:.3f}"/>')
    body = ["".join(floats),
            '<g filter="url(#shadow)">',
            '<circle cx="100" cy="62" r="24" fill="url(#fur)" stroke="#fff" stroke-width="5"/>',
            '<circle cx="200" cy="62" r="24" fill="url(#fur)" stroke="#fff" stroke-width="5"/>',
            '<circle cx="150" cy="118" r="72" fill="url(#fur)" stroke="#fff" stroke-width="6"/>',
            '</g>',
            '<circle cx="100" cy="62" r="12" fill="#f3c5a0"/>',
            '<circle cx="200" cy="62" r="12" fill="#f3c5a0"/>',
            '<ellipse cx="150" cy="136" rx="34" ry="26" fill="#f6dcc2"/>',
            '<path d="M117,106 Q125,96 133,106" fill="none" stroke="#4a2a14" stroke-width="5" '
            'stroke-linecap="round"/>',
            '<path d="M167,106 Q175,96 183,106" fill="none" stroke="#4a2a14" stroke-width="5" '
            'stroke-linecap="round"/>',
            '<ellipse cx="150" cy="126" rx="9" ry="6.5" fill="#4a2a14"/>',
            '<path d="M140,138 Q150,148 160,138" fill="none" stroke="#4a2a14" stroke-width="4" '
            'stroke-linecap="round"/>',
            '<ellipse cx="108" cy="132" rx="11" ry="7" fill="#ff8fa3" opacity="0.75"/>',
            '<ellipse cx="192" cy="132" rx="11" ry="7" fill="#ff8fa3" opacity="0.75"/>',
            f'<path d="{heart_path(150, 182, 24 * heart_scale)}" fill="#ff4d7e" stroke="#fff" '
            'stroke-width="4"/>',
            f'<ellipse cx="{112 - arm:.1f}" cy="176" rx="22" ry="17" fill="url(#fur)" stroke="#fff" '
            f'stroke-width="4" transform="rotate({-25 + 35 * squeeze:.1f} {112 - arm:.1f} 176)"/>',
            f'<ellipse cx="{188 + arm:.1f}" cy="176" rx="22" ry="17" fill="url(#fur)" stroke="#fff" '
            f'stroke-width="4" transform="rotate({25 - 35 * squeeze:.1f} {188 + arm:.1f} 176)"/>',
            '<g filter="url(#shadow)">',
            '<rect x="78" y="214" width="144" height="62" rx="31" fill="url(#tag)" stroke="#fff" '
            'stroke-width="5"/>',
            '</g>',
            caption("抱抱", 150, 260, 42, "#ffffff", "#d2541f", 5, 6)]
    return svg("".join(body), defs)


def tycoon_badge(t):
    """土豪: a gold medallion under a crown, light rays turning behind it, a shine and sparkles."""
    turn = 30 * t
    shine = -120 + 360 * ((t * 2) % 1.0)
    defs = ('<radialGradient id="gold" cx="40%" cy="35%" r="70%">'
            '<stop offset="0" stop-color="#fff3b0"/><stop offset="0.45" stop-color="#ffd447"/>'
            '<stop offset="1" stop-color="#d98c00"/></radialGradient>'
            '<linearGradient id="rim" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#fff7c9"/><stop offset="1" stop-color="#b86e00"/>'
            '</linearGradient>'
            '<radialGradient id="rays" cx="50%" cy="50%" r="50%">'
            '<stop offset="0.3" stop-color="#ffe066" stop-opacity="0.9"/>'
            '<stop offset="1" stop-color="#ffe066" stop-opacity="0"/></radialGradient>'
            '<linearGradient id="glint" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#fff" stop-opacity="0"/>'
            '<stop offset="0.5" stop-color="#fff" stop-opacity="0.7"/>'
            '<stop offset="1" stop-color="#fff" stop-opacity="0"/></linearGradient>'
            '<clipPath id="coin"><circle cx="150" cy="165" r="80"/></clipPath>')
    rays = []
    for i in range(12):
        a = math.radians(turn + i * 30)
        b = math.radians(turn + i * 30 + 11)
        rays.append(f'M150,165 L{150 + 145 * math.cos(a):.1f},{165 + 145 * math.sin(a):.1f} '
                    f'L{150 + 145 * math.cos(b):.1f},{165 + 145 * math.sin(b):.1f}Z')
    spark = []
    for i, (sx, sy, s) in enumerate([(48, 90, 14), (252, 110, 12), (238, 246, 11), (60, 232, 10)]):
        spark.append(sparkle(sx, sy, s * wave(t, 3, i / 4), 0.95, "#fffbe0"))
    crown = ("M96,84 L110,40 L132,66 L150,28 L168,66 L190,40 L204,84 Z")
    body = [f'<path d="{" ".join(rays)}" fill="url(#rays)" opacity="0.85"/>',
            '<g filter="url(#shadow)">',
            '<circle cx="150" cy="165" r="92" fill="url(#rim)"/>',
            '<circle cx="150" cy="165" r="80" fill="url(#gold)"/>',
            '</g>',
            '<circle cx="150" cy="165" r="68" fill="none" stroke="#c98200" stroke-width="3" '
            'stroke-dasharray="6 5"/>',
            f'<g clip-path="url(#coin)"><rect x="{shine:.1f}" y="60" width="50" height="220" '
            f'fill="url(#glint)" transform="rotate(20 150 165)"/></g>',
            caption("土豪", 150, 187, 64, "#b3121b", "#fff4c4", 6, 4),
            '<g filter="url(#shadow)">',
            f'<path d="{crown}" fill="url(#gold)" stroke="#fff" stroke-width="5" '
            'stroke-linejoin="round"/>',
            '</g>',
            '<circle cx="150" cy="28" r="7" fill="#ff3b5c" stroke="#fff" stroke-width="2"/>',
            '<circle cx="110" cy="40" r="6" fill="#3bc7ff" stroke="#fff" stroke-width="2"/>',
            '<circle cx="190" cy="40" r="6" fill="#3bc7ff" stroke="#fff" stroke-width="2"/>',
            '<rect x="98" y="80" width="104" height="14" rx="5" fill="#e6a100" stroke="#fff" '
            'stroke-width="3"/>',
            "".join(spark)]
    return svg("".join(body), defs)


def guard_badge(t):
    """守护: a winged shield whose wings beat and whose outline glows in turn."""
    flap = 12 * math.sin(2 * math.pi * t)
    glow = 0.35 + 0.65 * wave(t, 1)
    defs = ('<linearGradient id="shield" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#5ec8ff"/><stop offset="1" stop-color="#1d5fd1"/>'
            '</linearGradient>'
            '<linearGradient id="wing" x1="0" y1="0" x2="1" y2="0">'
            '<stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#d3ecff"/>'
            '</linearGradient>')
    shield = "M150,48 L226,76 Q228,176 150,246 Q72,176 74,76 Z"

    def wing(mirror):
        feathers = []
        for i in range(4):
            y = 92 + 24 * i
            length = 66 - 10 * i
            feathers.append(f'<path d="M0,{y} Q{-length * 0.6:.1f},{y - 26} {-length},{y - 8} '
                            f'Q{-length * 0.55:.1f},{y + 10} 0,{y + 18} Z" fill="url(#wing)" '
                            'stroke="#8cc8f0" stroke-width="2.5"/>')
        scale = "-1" if mirror else "1"
        angle = -flap
        pivot_x = 82 if not mirror else 218
        return (f'<g transform="translate({pivot_x} 0) scale({scale} 1) rotate({angle:.2f} 0 100)">'
                + "".join(feathers) + "</g>")

    body = ['<g filter="url(#shadow)">', wing(False), wing(True), '</g>',
            f'<path d="{shield}" fill="none" stroke="#8fe3ff" stroke-width="14" '
            f'opacity="{glow:.3f}" filter="url(#glow)"/>',
            '<g filter="url(#shadow)">',
            f'<path d="{shield}" fill="url(#shield)" stroke="#ffffff" stroke-width="7" '
            'stroke-linejoin="round"/>',
            '</g>',
            '<path d="M150,66 L210,88 Q211,168 150,226 Q89,168 90,88 Z" fill="none" '
            'stroke="#bfe9ff" stroke-width="3" opacity="0.8"/>',
            f'<path d="{star_path(150, 110, 24, 10)}" fill="#ffe066" stroke="#fff" stroke-width="3"/>',
            caption("守护", 150, 188, 50, "#ffffff", "#123f96", 6, 4),
            sparkle(236, 56, 12 * wave(t, 1, 0.2), 0.95),
            sparkle(62, 232, 10 * wave(t, 1, 0.7), 0.9)]
    return svg("".join(body), defs)


def beauty_badge(t):
    """我最美: a bouncing tiara over a pink label, with sparkles popping around it."""
    bounce = -10 * abs(math.sin(2 * math.pi * t))
    defs = ('<linearGradient id="label" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#ff9bd2"/><stop offset="1" stop-color="#d63d9b"/>'
            '</linearGradient>'
            '<linearGradient id="tiara" x1="0" y1="0" x2="0" y2="1">'
            '<stop offset="0" stop-color="#fff1a8"/><stop offset="1" stop-color="#f2b01e"/>'
            '</linearGradient>')
    tiara = ("M70,140 Q90,104 104,120 Q118,72 134,108 L150,56 L166,108 Q182,72 196,120 "
             "Q210,104 230,140 Q150,124 70,140 Z")
    pops = []
    for i, (sx, sy, s) in enumerate([(40, 70, 16), (262, 64, 14), (30, 200, 11), (270, 196, 12),
                                     (150, 24, 10)]):
        pops.append(sparkle(sx, sy, s * bump((t * 2 + i * 0.21) % 1.0, 0.5, 0.5), 0.95, "#fff6fb"))
    body = ["".join(pops),
            f'<g transform="translate(0 {bounce:.2f})">',
            '<g filter="url(#shadow)">',
            f'<path d="{tiara}" fill="url(#tiara)" stroke="#ffffff" stroke-width="5" '
            'stroke-linejoin="round"/>',
            '</g>',
            f'<path d="{heart_path(150, 104, 12)}" fill="#ff3d8b" stroke="#fff" stroke-width="2.5"/>',
            '<circle cx="104" cy="124" r="6" fill="#7ad7ff" stroke="#fff" stroke-width="2"/>',
            '<circle cx="196" cy="124" r="6" fill="#7ad7ff" stroke="#fff" stroke-width="2"/>',
            '</g>',
            '<g filter="url(#shadow)">',
            '<rect x="24" y="150" width="252" height="92" rx="46" fill="url(#label)" '
            'stroke="#ffffff" stroke-width="6"/>',
            '</g>',
            caption("我最美", 150, 214, 54, "#ffffff", "#a8156d", 6, 4),
            sparkle(236, 166, 10 * wave(t, 2), 0.9)]
    return svg("".join(body), defs)


BADGES = [follow_badge, company_badge, hug_badge, tycoon_badge, guard_badge, beauty_badge]


def idle_card():
    """The picture shown while no source runs (16:9).

    The studio puts its start button over the band y 404-548 (x 440-818) of this card, so the
    text sits above and below that band."""
    defs = ('<linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#1b1035"/><stop offset="0.55" stop-color="#33195c"/>'
            '<stop offset="1" stop-color="#5a1e5e"/></linearGradient>'
            '<radialGradient id="orb1" cx="50%" cy="50%" r="50%">'
            '<stop offset="0" stop-color="#ff5fa2" stop-opacity="0.55"/>'
            '<stop offset="1" stop-color="#ff5fa2" stop-opacity="0"/></radialGradient>'
            '<radialGradient id="orb2" cx="50%" cy="50%" r="50%">'
            '<stop offset="0" stop-color="#5f8bff" stop-opacity="0.5"/>'
            '<stop offset="1" stop-color="#5f8bff" stop-opacity="0"/></radialGradient>'
            '<linearGradient id="lens" x1="0" y1="0" x2="1" y2="1">'
            '<stop offset="0" stop-color="#ff7eb3"/><stop offset="1" stop-color="#8e5bff"/>'
            '</linearGradient>')
    dots = []
    scatter = random.Random(20240611)
    for _ in range(70):
        x, y = scatter.uniform(0, 1280), scatter.uniform(0, 720)
        r = scatter.uniform(0.8, 2.6)
        dots.append(f'<circle cx="{x:.1f}" cy="{y:.1f}" r="{r:.2f}" fill="#ffffff" '
                    f'opacity="{scatter.uniform(0.12, 0.5):.2f}"/>')
    body = ['<rect width="1280" height="720" fill="url(#bg)"/>',
            '<circle cx="230" cy="160" r="360" fill="url(#orb1)"/>',
            '<circle cx="1080" cy="600" r="420" fill="url(#orb2)"/>',
            "".join(dots),
            '<g filter="url(#shadow)">',
            '<rect x="530" y="170" width="220" height="150" rx="34" fill="url(#lens)"/>',
            '<path d="M750,222 L826,184 L826,306 L750,268 Z" fill="url(#lens)" '
            'stroke-linejoin="round"/>',
            '</g>',
            '<circle cx="640" cy="245" r="48" fill="#1b1035" opacity="0.55"/>',
            '<circle cx="640" cy="245" r="30" fill="#ffffff" opacity="0.92"/>',
            '<circle cx="628" cy="233" r="9" fill="#ff7eb3"/>',
            '<circle cx="704" cy="196" r="8" fill="#ff3b5c"/>',
            f'<text x="640" y="130" font-family="{FONT}" font-size="64" font-weight="bold" '
            'text-anchor="middle" fill="#ffffff" letter-spacing="6">直播即将开始</text>',
            f'<text x="640" y="380" font-family="{FONT}" font-size="28" text-anchor="middle" '
            'fill="#e8d9ff" letter-spacing="3">打开摄像头，美颜、挂件、字幕随心搭配</text>',
            '<rect x="560" y="588" width="160" height="4" rx="2" fill="#ff7eb3"/>',
            f'<text x="640" y="652" font-family="{FONT}" font-size="30" text-anchor="middle" '
            'fill="#ffffff" opacity="0.85" letter-spacing="2">Vantorelle 直播伴侣</text>']
    return svg("".join(body), defs, 1280, 720)


def render(drawing, size, target):
    os.makedirs(os.path.dirname(target), exist_ok=True)
    with tempfile.NamedTemporaryFile("w", suffix=".svg", delete=False, encoding="utf-8") as f:
        f.write(drawing)
        source = f.name
    try:
        width, height = size
        partial = target + ".part"
        subprocess.run(["rsvg-convert", "-w", str(width), "-h", str(height), "-f", "png",
                        "-o", partial, source], check=True)
        os.replace(partial, target)
    finally:
        os.unlink(source)


def native(path):
    """Data paths are kept with backslashes; on disk they are ordinary folders."""
    path = path.replace("\\", "/")
    while path.startswith("./"):
        path = path[2:]
    return path


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--names", required=True, help="program printing the frame list")
    parser.add_argument("--out", required=True, help="data folder")
    parser.add_argument("--jobs", type=int, default=2)
    args = parser.parse_args()

    listing = subprocess.run([args.names], check=True, capture_output=True, text=True).stdout
    work = {}
    for line in listing.splitlines():
        kind, high, position, count, path = line.split("\t")
        target = os.path.join(args.out, native(path))
        if target in work:
            continue  # a frame listed twice is drawn once
        size = 300 if high == "1" else 150
        t = int(position) / int(count)
        work[target] = (int(kind), t, size)

    # Pictures newer than this script are up to date; the rest (missing ones included) are drawn.
    drawn_by = os.path.getmtime(os.path.abspath(__file__))

    def stale(target):
        return not os.path.exists(target) or os.path.getmtime(target) < drawn_by

    card = os.path.join(args.out, "guajian", "left_bg.png")
    jobs = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as pool:
        for target, (kind, t, size) in sorted(work.items()):
            if stale(target):
                jobs.append(pool.submit(render, BADGES[kind](t), (size, size), target))
        if stale(card):
            jobs.append(pool.submit(render, idle_card(), (1280, 720), card))
        for job in jobs:
            job.result()
    if jobs:
        print(f"pendant art: {len(jobs)} of {len(work) + 1} pictures drawn in {args.out}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
