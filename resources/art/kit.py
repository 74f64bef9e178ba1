"""Shared vocabulary of the studio art: palette, type, shapes and the picture registry.

Every picture is an SVG string drawn in logical pixels; make_art.py renders it at 1x and 2x.
Keep the values here in step with resources/README.md, which is the written art direction.
"""
import itertools

# --- palette ------------------------------------------------------------------------------------
NIGHT = "#1b1035"        # deepest chrome (title bands, stage)
NIGHT_2 = "#2a1650"
PLUM = "#33195c"
WINE = "#5a1e5e"
VIOLET = "#8e5bff"
VIOLET_SOFT = "#b9a2ff"
PINK = "#ff5fa2"
PINK_LIGHT = "#ff7eb3"
PINK_DEEP = "#e2407f"
LIVE_RED = "#ff3b5c"
WHITE = "#ffffff"
SURFACE = "#ffffff"
TINT = "#f7f3fc"         # quiet lavender surface
TINT_PINK = "#fff0f6"    # hover wash
LINE = "#e7dff2"         # hairlines on light surfaces
MUTED = "#8a7fa3"        # idle icons and captions on light surfaces
GREY = "#8e8e8e"         # the grey the windows use for their own label texts
STRONG = "#4a2a7a"       # selected captions on light surfaces
ON_DARK = "#cbbfe6"      # idle icons on the night chrome

FONT = "Noto Sans CJK SC, WenQuanYi Micro Hei, sans-serif"

# --- geometry -----------------------------------------------------------------------------------
RADIUS_SMALL = 4         # controls under 30 px high that are not pills
RADIUS_CARD = 8          # tiles, cards, list highlights
RADIUS_WINDOW = 12       # windows and dialogs
ICON_STROKE = 1.75       # on the 24-unit icon grid

STATES = ("normal", "hover", "press")
SUFFIX = {"normal": "", "hover": "_hover", "press": "_press"}


class Registry:
    """Every picture of the collection: resource path -> (width, height, svg)."""

    def __init__(self):
        self.pictures = {}

    def add(self, path, width, height, drawing):
        if path in self.pictures:
            raise ValueError(f"picture drawn twice: {path}")
        if not path.startswith(":/"):
            raise ValueError(f"resource path without ':/': {path}")
        self.pictures[path] = (width, height, drawing)

    def stateful(self, base, width, height, draw):
        """A button of three looks; draw(state) returns the body. All three share one size."""
        for state in STATES:
            self.add(base + SUFFIX[state], width, height, draw(state))


_ids = itertools.count(1)

# The language the pictures are drawn in: "zh" (the program's own) or "en" (words_en.py).
LANG = "zh"


def set_language(lang):
    """Draw in another language from here on; ids start again, so equal drawings stay equal."""
    global LANG, _ids
    LANG = lang
    _ids = itertools.count(1)


def _has_cjk(s):
    return any("\u3000" <= ch <= "\u9fff" or "\uff00" <= ch <= "\uffef" for ch in s)


def say(s):
    """A text of a picture in the language being drawn."""
    if LANG == "zh" or not _has_cjk(s):
        return s
    from words_en import WORDS
    if s not in WORDS:
        raise KeyError(f"no English words for the art text {s!r} (add them to words_en.py)")
    return WORDS[s]


_NARROW = set("iljI.,:;'|!() ")
_SEMI = set("frt-“”·")
_WIDE = set("mwMW@")


def text_width(s, size, weight=400, spacing=0):
    """Estimated width of a text of the language being drawn. CJK glyphs are one em; Latin ones
    are measured roughly from Noto Sans' proportions (for centring and fitting, not layout)."""
    s = say(s)
    if LANG == "zh":
        return len(s) * size
    em = 0.0
    for ch in s:
        if _has_cjk(ch):
            em += 1.0
        elif ch in _NARROW:
            em += 0.27
        elif ch in _SEMI:
            em += 0.36
        elif ch in _WIDE:
            em += 0.86
        elif ch.isupper() or ch == "&":
            em += 0.66
        else:
            em += 0.56
    return em * size * (1.05 if weight >= 600 else 1.0) + spacing * len(s)


def uid(stem):
    """Ids must be unique inside one drawing; a global counter keeps them unique everywhere."""
    return f"{stem}{next(_ids)}"


def svg(width, height, body, defs=""):
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}"><defs>{defs}</defs>{body}</svg>')


# --- paint servers and filters ------------------------------------------------------------------

def linear(stops, x1=0, y1=0, x2=0, y2=1, name=None):
    name = name or uid("lg")
    s = "".join(f'<stop offset="{o}" stop-color="{c}"'
                + (f' stop-opacity="{a}"' if a is not None else "") + "/>"
                for o, c, a in (st if len(st) == 3 else (st[0], st[1], None) for st in stops))
    return name, (f'<linearGradient id="{name}" x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}">'
                  f'{s}</linearGradient>')


def radial(stops, cx="50%", cy="50%", r="50%", name=None):
    name = name or uid("rg")
    s = "".join(f'<stop offset="{o}" stop-color="{c}"'
                + (f' stop-opacity="{a}"' if a is not None else "") + "/>"
                for o, c, a in (st if len(st) == 3 else (st[0], st[1], None) for st in stops))
    return name, f'<radialGradient id="{name}" cx="{cx}" cy="{cy}" r="{r}">{s}</radialGradient>'


def accent_gradient(horizontal=True):
    """The one accent: pink into violet."""
    if horizontal:
        return linear([(0, PINK_LIGHT), (1, VIOLET)], 0, 0, 1, 1)
    return linear([(0, PINK_LIGHT), (1, VIOLET)], 0, 0, 0, 1)


def night_gradient():
    return linear([(0, NIGHT), (0.55, PLUM), (1, WINE)], 0, 0, 1, 1)


def shadow(blur=4, dy=2, opacity=0.30, colour="#1a0c33", name=None):
    name = name or uid("sh")
    return name, (f'<filter id="{name}" x="-40%" y="-40%" width="180%" height="180%">'
                  f'<feGaussianBlur in="SourceAlpha" stdDeviation="{blur}" result="b"/>'
                  f'<feOffset in="b" dx="0" dy="{dy}" result="o"/>'
                  f'<feFlood flood-color="{colour}" flood-opacity="{opacity}" result="c"/>'
                  f'<feComposite in="c" in2="o" operator="in" result="s"/>'
                  f'<feMerge><feMergeNode in="s"/><feMergeNode in="SourceGraphic"/></feMerge>'
                  f'</filter>')


def blur(amount, name=None):
    name = name or uid("bl")
    return name, (f'<filter id="{name}" x="-50%" y="-50%" width="200%" height="200%">'
                  f'<feGaussianBlur stdDeviation="{amount}"/></filter>')


# --- shapes -------------------------------------------------------------------------------------

def rect(x, y, w, h, r=0, fill="none", stroke=None, sw=1, opacity=None, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    o = f' opacity="{opacity}"' if opacity is not None else ""
    return (f'<rect x="{x}" y="{y}" width="{w}" height="{h}" rx="{r}" ry="{r}" '
            f'fill="{fill}"{s}{o} {extra}/>')


def hairline_rect(x, y, w, h, r, stroke, fill="none", sw=1, extra=""):
    """A stroked rectangle whose 1 px line lands on whole pixels."""
    d = sw / 2
    return rect(x + d, y + d, w - sw, h - sw, max(0, r - d), fill, stroke, sw, extra=extra)


def circle(cx, cy, r, fill="none", stroke=None, sw=1, opacity=None, extra=""):
    s = f' stroke="{stroke}" stroke-width="{sw}"' if stroke else ""
    o = f' opacity="{opacity}"' if opacity is not None else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"{s}{o} {extra}/>'


def line(x1, y1, x2, y2, stroke, sw=1, opacity=None, dash=None, cap="round"):
    o = f' opacity="{opacity}"' if opacity is not None else ""
    d = f' stroke-dasharray="{dash}"' if dash else ""
    return (f'<line x1="{x1}" y1="{y1}" x2="{x2}" y2="{y2}" stroke="{stroke}" '
            f'stroke-width="{sw}" stroke-linecap="{cap}"{o}{d}/>')


def text(x, cy, s, size, fill, weight=400, anchor="middle", spacing=0, opacity=None, fit=None):
    """Text whose visual middle (of CJK glyphs) sits on cy, in the language being drawn. An
    English text wider than `fit` pixels is set smaller until it fits."""
    if LANG != "zh":
        # Letter-spacing airs out CJK glyphs; Latin words take a quarter of it.
        spacing = round(spacing * 0.25, 2)
        if fit is not None:
            wide = text_width(s, size, weight, spacing)
            if wide > fit:
                size = round(size * fit / wide, 2)
    s = say(s).replace("&", "&amp;").replace("<", "&lt;")
    baseline = cy + size * 0.36
    o = f' opacity="{opacity}"' if opacity is not None else ""
    ls = f' letter-spacing="{spacing}"' if spacing else ""
    return (f'<text x="{x}" y="{baseline:.2f}" font-family="{FONT}" font-size="{size}" '
            f'font-weight="{weight}" text-anchor="{anchor}" fill="{fill}"{ls}{o}>{s}</text>')


def sparkle(cx, cy, s, fill=WHITE, opacity=1.0):
    path = (f"M{cx},{cy - s} Q{cx + 0.2 * s},{cy - 0.2 * s} {cx + s},{cy} "
            f"Q{cx + 0.2 * s},{cy + 0.2 * s} {cx},{cy + s} "
            f"Q{cx - 0.2 * s},{cy + 0.2 * s} {cx - s},{cy} "
            f"Q{cx - 0.2 * s},{cy - 0.2 * s} {cx},{cy - s}Z")
    return f'<path d="{path}" fill="{fill}" opacity="{opacity}"/>'


def heart_path(cx, cy, s):
    return (f"M{cx:.2f},{cy + 0.85 * s:.2f} "
            f"C{cx - 1.35 * s:.2f},{cy - 0.05 * s:.2f} {cx - 0.95 * s:.2f},{cy - 1.05 * s:.2f} "
            f"{cx:.2f},{cy - 0.45 * s:.2f} "
            f"C{cx + 0.95 * s:.2f},{cy - 1.05 * s:.2f} {cx + 1.35 * s:.2f},{cy - 0.05 * s:.2f} "
            f"{cx:.2f},{cy + 0.85 * s:.2f}Z")


def stars(width, height, count, seed, max_r=1.6, opacity=(0.15, 0.55)):
    import random
    rnd = random.Random(seed)
    out = []
    for _ in range(count):
        x, y = rnd.uniform(0, width), rnd.uniform(0, height)
        out.append(circle(f"{x:.1f}", f"{y:.1f}", f"{rnd.uniform(0.5, max_r):.2f}", WHITE,
                          opacity=f"{rnd.uniform(*opacity):.2f}"))
    return "".join(out)
