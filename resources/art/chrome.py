"""The studio window's frame: backgrounds, title bar, preview buttons, tool bar and page switch."""
import os
import re

from icons import icon
import kit
from kit import (FONT, GREY, LINE, LIVE_RED, MUTED, NIGHT, NIGHT_2, ON_DARK, PINK, PINK_DEEP,
                 PINK_LIGHT, STRONG, SURFACE, TINT, TINT_PINK, VIOLET, VIOLET_SOFT, WHITE,
                 accent_gradient, blur, circle, hairline_rect, line, linear, night_gradient,
                 radial, rect, say, shadow, sparkle, stars, svg, text, text_width, uid)

APP_ICON = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "app",
                        "vantorelle-helper.svg")


def app_icon(x, y, size):
    """The application icon placed into (x, y, size) of another drawing."""
    with open(APP_ICON, encoding="utf-8") as f:
        source = f.read()
    inner = re.sub(r"^\s*<svg[^>]*>", "", source, count=1)
    inner = re.sub(r"</svg>\s*$", "", inner)
    return (f'<svg x="{x}" y="{y}" width="{size}" height="{size}" viewBox="0 0 256 256">'
            f'{inner}</svg>')


# --- window backgrounds -------------------------------------------------------------------------

CARD_X, CARD_Y = 16, 4          # the card inside the translucent 1070 x 670 window
BAND_BOTTOM = 46                # title band ends just above the content (y 50)


def window_background(width, with_right_column):
    """Translucent shadow edge, night title band, light content card."""
    height = 670
    cw, ch = width - 2 * CARD_X, 648
    sh, sh_defs = shadow(blur=6, dy=3, opacity=0.42)
    band, band_defs = night_gradient()
    glow, glow_defs = radial([(0, PINK, 0.55), (1, PINK, 0)])
    glow2, glow2_defs = radial([(0, VIOLET, 0.45), (1, VIOLET, 0)])
    clip = uid("clip")
    accent, accent_defs = accent_gradient()
    defs = (sh_defs + band_defs + glow_defs + glow2_defs + accent_defs
            + f'<clipPath id="{clip}">{rect(CARD_X, CARD_Y, cw, ch, 12)}</clipPath>')
    body = [f'<g filter="url(#{sh})">{rect(CARD_X, CARD_Y, cw, ch, 12, TINT)}</g>',
            f'<g clip-path="url(#{clip})">',
            rect(CARD_X, CARD_Y, cw, BAND_BOTTOM - CARD_Y, 0, f"url(#{band})"),
            f'<ellipse cx="150" cy="4" rx="260" ry="70" fill="url(#{glow})"/>',
            f'<ellipse cx="{width - 220}" cy="46" rx="300" ry="60" fill="url(#{glow2})"/>',
            f'<g>{stars(width, BAND_BOTTOM, 40, 7, 1.1, (0.12, 0.45))}</g>',
            rect(CARD_X, BAND_BOTTOM - 2, cw, 2, 0, f"url(#{accent})"),
            '</g>']
    # The left column: the stage behind the preview and the tool bar's white shelf.
    stage, stage_defs = linear([(0, "#241447"), (1, "#3a1a5e")], 0, 0, 1, 1)
    defs += stage_defs
    body.append(rect(35, 50, 640, 480, 0, f"url(#{stage})"))
    body.append(rect(35, 530, 640, 70, 0, SURFACE))
    body.append(rect(35, 598, 640, 12, 8, SURFACE))
    body.append(line(35, 530.5, 675, 530.5, LINE))
    body.append(hairline_rect(34, 49, 642, 563, 8, LINE))
    if with_right_column:
        body.append(rect(690, 50, 330, 594, 10, SURFACE))
        body.append(hairline_rect(690, 50, 330, 594, 10, LINE))
    # A quiet signature in the free corner under the columns.
    body.append(text(40, 629, "Vantorelle 直播伴侣", 11, "#b3a8c8", 400, "start", 1))
    return svg(width, height, "".join(body), defs)


def right_bottom():
    """Shelf of the two page switches at the bottom of the right column."""
    body = (rect(0, 0, 320, 100, 0, SURFACE) + line(16, 0.5, 304, 0.5, LINE)
            + line(160, 24, 160, 76, LINE))
    return svg(320, 100, body)


# --- title bar ----------------------------------------------------------------------------------

CHIP = "#a493c9"


def chip_colour(state):
    return {"normal": CHIP, "hover": PINK, "press": PINK_DEEP}[state]


def close_button(state):
    body = (circle(5.5, 5.5, 5.5, chip_colour(state))
            + '<path d="M3.7 3.7l3.6 3.6M7.3 3.7 3.7 7.3" stroke="#ffffff" stroke-width="1.3" '
              'stroke-linecap="round"/>')
    return svg(11, 11, body)


def mini_button(state):
    body = (rect(0, 0, 13, 11, 5.5, chip_colour(state))
            + line(4, 5.5, 9, 5.5, WHITE, 1.3))
    return svg(13, 11, body)


def title_icon(glyph, state, badge=False):
    """24 x 24 line icon on the night band: lavender, lifted to white on hover, pink pressed."""
    colour = {"normal": ON_DARK, "hover": WHITE, "press": PINK_LIGHT}[state]
    body = ""
    if state == "hover":
        body += circle(12, 12, 12, WHITE, opacity=0.14)
    elif state == "press":
        body += circle(12, 12, 12, PINK, opacity=0.22)
    body += icon(glyph, 3, 3, 18, colour)
    if badge:
        body += circle(19.5, 5, 4.2, LIVE_RED, WHITE, 1.4)
    return svg(24, 24, body)


def title_logo():
    body = (app_icon(0, 1, 23)
            + f'<text x="30" y="17.2" font-family="{FONT}" font-size="13.5" font-weight="700" '
              f'fill="#ffffff" letter-spacing="0.3">Vantorelle<tspan fill="{PINK_LIGHT}" dx="5">'
              f'{say("直播伴侣")}</tspan></text>')
    return svg(170, 25, body)


def exit_logo():
    return svg(16, 16, icon("power", 1, 1, 14, PINK_DEEP, 2.2))


# --- preview host -------------------------------------------------------------------------------

def stage_picture():
    """What the preview shows after a slideshow: the idle stage, 4:3."""
    bg, d1 = linear([(0, NIGHT), (0.55, "#33195c"), (1, "#5a1e5e")], 0, 0, 1, 1)
    o1, d2 = radial([(0, PINK, 0.5), (1, PINK, 0)])
    o2, d3 = radial([(0, "#5f8bff", 0.42), (1, "#5f8bff", 0)])
    lens, d4 = accent_gradient()
    sh, d5 = shadow(blur=8, dy=6, opacity=0.45, colour="#0c0518")
    body = [rect(0, 0, 640, 480, 0, f"url(#{bg})"),
            circle(90, 70, 260, f"url(#{o1})"), circle(590, 430, 300, f"url(#{o2})"),
            stars(640, 480, 60, 11, 1.8),
            f'<g filter="url(#{sh})">',
            rect(254, 86, 104, 72, 18, f"url(#{lens})"),
            '<path d="M358 110 L396 90 L396 154 L358 134 Z" fill="url(#' + lens + ')"/>', '</g>',
            circle(306, 122, 23, NIGHT, opacity=0.5), circle(306, 122, 14, WHITE, opacity=0.92),
            circle(300, 116, 4.5, PINK_LIGHT), circle(342, 98, 4.5, "#ff3b5c"),
            sparkle(420, 78, 9, WHITE, 0.9), sparkle(226, 168, 6, WHITE, 0.7),
            text(320, 214, "镜头已就位，随时可以开播", 24, WHITE, 700, spacing=2, fit=600),
            text(320, 244, "美颜 · 滤镜 · 贴图 · 挂件 · 字幕", 14, "#e8d9ff", 400, spacing=2,
                 fit=600),
            rect(280, 378, 80, 3, 1.5, PINK_LIGHT),
            text(320, 420, "Vantorelle 直播伴侣", 15, WHITE, 400, spacing=2, opacity=0.8)]
    return svg(640, 480, "".join(body), d1 + d2 + d3 + d4 + d5)


def start_button():
    fill, d1 = linear([(0, PINK_LIGHT), (0.5, "#f0569c"), (1, VIOLET)], 0, 0, 1, 0)
    gloss, d2 = linear([(0, WHITE, 0.35), (1, WHITE, 0)])
    sh, d3 = shadow(blur=4, dy=4, opacity=0.45, colour="#2a0a28")
    body = (f'<g filter="url(#{sh})">{rect(8, 8, 173, 52, 26, f"url(#{fill})", WHITE, 2)}</g>'
            + rect(12, 11, 165, 22, 11, f"url(#{gloss})")
            + circle(40, 34, 15, WHITE, opacity=0.22)
            + icon("camera", 29, 23, 22, WHITE, 2.0)
            + text(112, 34, "马上开播", 21, WHITE, 700, spacing=2, fit=120))
    return svg(189, 72, body, d1 + d2 + d3)


def side_arrow():
    body = ('<path d="M20 0H10A10 10 0 0 0 0 10v60a10 10 0 0 0 10 10h10z" fill="#1b1035" '
            'fill-opacity="0.62"/>'
            + '<path d="M20 0.5H10A9.5 9.5 0 0 0 0.5 10v60a9.5 9.5 0 0 0 9.5 9.5H20" fill="none" '
              'stroke="#ffffff" stroke-opacity="0.25"/>'
            + icon("right", 2, 32, 16, WHITE, 2.4))
    return svg(20, 80, body)


# --- buttons of light surfaces ------------------------------------------------------------------

def pill_button(width, height, glyph, caption, state, active_fill=None, size=12,
                active_caption=None, active_glyph=None):
    """Small pill: outlined when idle, washed pink on hover, filled when pressed."""
    r = height / 2
    defs = ""
    if state == "press":
        if active_fill is None:
            active_fill, defs = accent_gradient()
            active_fill = f"url(#{active_fill})"
        base = rect(0, 0, width, height, r, active_fill)
        colour, tcolour = WHITE, WHITE
        caption = active_caption or caption
        glyph = active_glyph or glyph
    elif state == "hover":
        base = hairline_rect(0, 0, width, height, r, PINK, TINT_PINK)
        colour, tcolour = PINK, PINK_DEEP
    else:
        base = hairline_rect(0, 0, width, height, r, LINE, SURFACE)
        colour, tcolour = MUTED, "#6f6585"
    isz = height * 0.56
    tw = text_width(caption, size, 500)
    if kit.LANG != "zh":  # longer words are set smaller; the rounded ends stay clear
        tw = min(tw, width - height * 0.4 - ((isz + 4) if glyph else 0))
    total = (isz + 4 + tw) if glyph else tw
    x0 = (width - total) / 2
    body = base
    if glyph:
        body += icon(glyph, x0, (height - isz) / 2, isz, colour, 2.0)
        body += text(x0 + isz + 4, height / 2, caption, size, tcolour, 500, "start", fit=tw)
    else:
        body += text(width / 2, height / 2, caption, size, tcolour, 500, fit=tw)
    return svg(width, height, body, defs)


def tool_button(glyph, caption, state, live=False):
    """Tool bar under the preview: 92 x 56, icon over caption."""
    w, h = 92, 56
    defs = ""
    body = ""
    if state == "press":
        if live:
            fill, defs = linear([(0, LIVE_RED), (1, PINK_DEEP)], 0, 0, 1, 1)
        else:
            fill, defs = accent_gradient()
        sh, sd = shadow(blur=2.5, dy=2, opacity=0.28, colour="#5a1e5e")
        defs += sd
        body += f'<g filter="url(#{sh})">{rect(6, 2, 80, 50, 10, f"url(#{fill})")}</g>'
        colour, tcolour = WHITE, WHITE
        if live:
            caption = "录制中"
    elif state == "hover":
        body += hairline_rect(6, 2, 80, 50, 10, "#ffc4dd", TINT_PINK)
        colour, tcolour = PINK, PINK_DEEP
    else:
        colour, tcolour = MUTED, "#6f6585"
    body += icon(glyph, 34, 7, 24, colour, 1.9)
    body += text(46, 42, caption, 12, tcolour, 500, fit=84)
    if state == "press" and live:
        body += circle(70, 12, 3.2, WHITE)
    return svg(w, h, body, defs)


def page_switch(glyph, title, subtitle, state):
    """The two big switches at the bottom of the right column: 150 x 76."""
    w, h = 150, 76
    defs = ""
    body = ""
    if state == "press":
        fill, defs = accent_gradient()
        sh, sd = shadow(blur=3.5, dy=3, opacity=0.32, colour="#5a1e5e")
        defs += sd
        body += f'<g filter="url(#{sh})">{rect(8, 8, 134, 58, 12, f"url(#{fill})")}</g>'
        body += circle(33, 37, 15, WHITE, opacity=0.2)
        colour, tcolour, scolour = WHITE, WHITE, "#ffe6f2"
    elif state == "hover":
        body += hairline_rect(8, 8, 134, 58, 12, "#ffc4dd", TINT_PINK)
        body += circle(33, 37, 15, WHITE)
        colour, tcolour, scolour = PINK, PINK_DEEP, "#d0709b"
    else:
        body += circle(33, 37, 15, TINT)
        colour, tcolour, scolour = VIOLET, STRONG, "#a097b3"
    body += icon(glyph, 22, 26, 22, colour, 1.9)
    body += text(56, 30, title, 15, tcolour, 700, "start", 1, fit=86)
    body += text(56, 50, subtitle, 10.5, scolour, 400, "start", fit=88)
    return svg(w, h, body, defs)


def register(reg):
    reg.add(":/contentwidget/mainwidget_bg", 1070, 670, window_background(1070, True))
    reg.add(":/contentwidget/lefthalf_bg", 710, 670, window_background(710, False))
    reg.add(":/contentwidget/Resources/right_bottom.png", 320, 100, right_bottom())
    reg.add(":/contentwidget/lefttop_logo", 170, 25, title_logo())
    reg.add(":/contentwidget/logologo", 32, 32, svg(32, 32, app_icon(0, 0, 32)))
    reg.add(":/contentwidget/exit_logo", 16, 16, exit_logo())

    reg.stateful(":/titlewidget/close_normal", 11, 11, close_button)
    reg.stateful(":/titlewidget/mini_normal", 13, 11, mini_button)
    reg.stateful(":/titlewidget/set_normal", 24, 24, lambda s: title_icon("gear", s))
    reg.add(":/titlewidget/update_set", 24, 24, title_icon("gear", "normal", badge=True))
    reg.stateful(":/titlewidget/feedback_normal", 24, 24, lambda s: title_icon("feedback", s))

    reg.add(":/leftwidget/left_bg", 640, 480, stage_picture())
    reg.add(":/leftwidget/mashangkaibo", 189, 72, start_button())
    reg.add(":/leftwidget/leftwidget_arrow", 20, 80, side_arrow())
    reg.stateful(":/leftwidget/switch_subbutton", 92, 26,
                 lambda s: pill_button(92, 26, "pip", "画中画", s))
    reg.stateful(":/leftwidget/switch_mainbutton", 92, 26,
                 lambda s: pill_button(92, 26, "fullscreen", "主画面", s))
    reg.stateful(":/leftwidget/quit_button", 72, 26,
                 lambda s: pill_button(72, 26, "power", "退出", s, active_fill=LIVE_RED))

    for name, glyph, caption in (("screen", "screen", "屏幕"), ("sound", "sound", "音效"),
                                 ("video", "camera", "摄像头"), ("photo", "photo", "拍照")):
        reg.stateful(f":/leftbottom/{name}_normal", 92, 56,
                     lambda s, g=glyph, c=caption: tool_button(g, c, s))
    reg.stateful(":/leftbottom/record_normal", 92, 56,
                 lambda s: tool_button("record", "录制", s, live=True))

    reg.stateful(":/rightbottom/huamian_normal", 150, 76,
                 lambda s: page_switch("adjust", "画面", "美颜·贴图·挂件", s))
    reg.stateful(":/rightbottom/special_normal", 150, 76,
                 lambda s: page_switch("magic", "特效", "图片轮播·字幕", s))
