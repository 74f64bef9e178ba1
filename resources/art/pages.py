"""Pictures of the right-column pages: tabs, headers, sliders, tile frames and page tools."""
from chrome import pill_button
from icons import icon
from kit import (LINE, LIVE_RED, MUTED, NIGHT_2, PINK, PINK_DEEP, PINK_LIGHT, STRONG, SURFACE,
                 TINT, TINT_PINK, VIOLET, VIOLET_SOFT, WHITE, accent_gradient, circle,
                 hairline_rect, linear, rect, say, svg, text, text_width, uid)


def tab(glyph, caption, state):
    """Tab of a page's top row, 100 x 37: underline marks the page that is shown."""
    w, h = 100, 37
    defs = ""
    body = ""
    if state == "press":
        bar, defs = accent_gradient()
        body += rect(6, 3, 88, 27, 8, TINT)
        body += rect(32, 32, 36, 3, 1.5, f"url(#{bar})")
        colour, tcolour, weight = VIOLET, STRONG, 700
    elif state == "hover":
        body += rect(6, 3, 88, 27, 8, TINT_PINK)
        colour, tcolour, weight = PINK, PINK_DEEP, 500
    else:
        colour, tcolour, weight = MUTED, "#6f6585", 500
    tw = min(text_width(caption, 14, weight), 70)
    x0 = (w - (16 + 5 + tw)) / 2
    body += icon(glyph, x0, 8.5, 16, colour, 2.0)
    body += text(x0 + 21, 16.5, caption, 14, tcolour, weight, "start", fit=tw)
    return svg(w, h, body, defs)


def header(caption, width=96, height=20):
    """Section header of a page: accent tick and a caption."""
    bar, defs = accent_gradient(horizontal=False)
    body = rect(0, 3, 3, 14, 1.5, f"url(#{bar})") + text(9, 10, caption, 14, STRONG, 700, "start",
                                                                  fit=width - 10)
    return svg(width, height, body, defs)


def level_icon(glyph, caption):
    """Icon in front of a beauty slider: 64 x 28."""
    if say(caption) == caption:
        body = (circle(14, 14, 13, TINT) + icon(glyph, 5, 5, 18, VIOLET, 1.9)
                + text(33, 14, caption, 13, "#5f527a", 500, "start"))
    else:
        # Longer words: a smaller disc leaves them the room of three Chinese glyphs.
        body = (circle(10, 14, 10, TINT) + icon(glyph, 3, 7, 14, VIOLET, 2.0)
                + text(23, 14, caption, 12, "#5f527a", 500, "start", fit=40))
    return svg(64, 28, body)


def slider_rest():
    return svg(8, 4, rect(0, 0, 8, 4, 0, "#ebe4f5"))


def slider_done():
    fill, d = linear([(0, "#ff86bb"), (1, PINK_DEEP)])
    return svg(8, 4, rect(0, 0, 8, 4, 0, f"url(#{fill})"), d)


def slider_knob():
    body = (circle(6, 6, 6, PINK, opacity=0.22) + circle(6, 6, 4.6, WHITE, PINK, 2.2))
    return svg(12, 12, body)


def scroll_track():
    return svg(8, 8, rect(3, 0, 2, 8, 0, LINE))


def scroll_handle():
    return svg(8, 8, rect(1.5, 0, 5, 8, 0, VIOLET_SOFT))


def page_arrow(direction, enabled):
    if enabled:
        body = hairline_rect(0, 0, 30, 16, 8, VIOLET_SOFT, TINT)
        colour = VIOLET
    else:
        body = hairline_rect(0, 0, 30, 16, 8, LINE, SURFACE)
        colour = "#d3cae2"
    body += icon(direction, 8, 1, 14, colour, 2.6)
    return svg(30, 16, body)


def tile_frame(badge_glyph):
    """Drawn over an 80 x 80 tile picture for hover and selection: rounds the picture's
    corners into the white page, rings it with the accent and pins a badge."""
    ring, defs = accent_gradient()
    mask = uid("m")
    defs += (f'<mask id="{mask}">{rect(0, 0, 80, 80, 0, WHITE)}'
             f'{rect(0, 0, 80, 80, 9, "#000000")}</mask>')
    body = (rect(0, 0, 80, 80, 0, WHITE, extra=f'mask="url(#{mask})"')
            + hairline_rect(0, 0, 80, 80, 9, f"url(#{ring})", sw=3)
            + circle(68, 12, 8.5, f"url(#{ring})", WHITE, 1.6)
            + icon(badge_glyph, 62, 6, 12, WHITE, 3.0))
    return svg(80, 80, body, defs)


def list_hover():
    """Wash behind a hovered picture of the slideshow list; it tiles, so it is flat."""
    return svg(80, 80, rect(0, 0, 80, 80, 0, "#ffd6e8"))


def slot_box(state):
    """A slot of the pendant page listing one active pendant (text drawn by the button)."""
    w, h = 83, 46
    if state == "hover":
        body = (hairline_rect(1, 1, 81, 44, 10, PINK, TINT_PINK, 1.5)
                + circle(73, 10, 6.5, PINK) + icon("close", 68.5, 5.5, 9, WHITE, 3.2))
    else:
        body = (hairline_rect(1, 1, 81, 44, 10, "#dccff0", TINT, 1.2)
                + circle(73, 10, 6.5, "#cfc2e6") + icon("close", 68.5, 5.5, 9, WHITE, 3.2))
    return svg(w, h, body)


def combo_arrow():
    return svg(12, 8, icon("down", 0, -2, 12, VIOLET, 2.8))


def register(reg):
    for base, glyph, caption in ((":/huamianwidget/beautify_normal", "beautify", "美颜"),
                                 (":/huamianwidget/tietu_normal", "sticker", "贴图"),
                                 (":/texiaowidget/guajia_normal", "pendant", "挂件"),
                                 (":/huamianwidget/picture_normal", "picture", "图片"),
                                 (":/texiaowidget/zimu_normal", "subtitle", "字幕")):
        reg.stateful(base, 100, 37, lambda s, g=glyph, c=caption: tab(g, c, s))

    reg.add(":/huamianwidget/human_beautify", 96, 20, header("人像美颜"))
    reg.add(":/huamianwidget/zhinenglvjing", 96, 20, header("智能滤镜"))
    reg.add(":/texiaowidget/myeffect", 96, 20, header("我的特效"))
    reg.stateful(":/huamianwidget/recoverdefault_normal", 84, 24,
                 lambda s: pill_button(84, 24, "restore", "恢复默认", s, size=12))

    reg.add(":/huamianwidget/meibai", 64, 28, level_icon("sun", "美白"))
    reg.add(":/huamianwidget/mopi", 64, 28, level_icon("drop", "磨皮"))
    reg.add(":/huamianwidget/shoulian", 64, 28, level_icon("slim", "瘦脸"))
    reg.add(":/huamianwidget/dayan", 64, 28, level_icon("eye", "大眼"))
    reg.add(":/huamianwidget/slider_1", 8, 4, slider_rest())
    reg.add(":/huamianwidget/slider_2", 8, 4, slider_done())
    reg.add(":/huamianwidget/slider_3", 12, 12, slider_knob())
    reg.add(":/huamianwidget/scrollbar_bg", 8, 8, scroll_track())
    reg.add(":/huamianwidget/scrollbar_front", 8, 8, scroll_handle())

    reg.add(":/huamianwidget/left_grey", 30, 16, page_arrow("left", False))
    reg.add(":/huamianwidget/left_normal", 30, 16, page_arrow("left", True))
    reg.add(":/huamianwidget/right_grey", 30, 16, page_arrow("right", False))
    reg.add(":/huamianwidget/right_normal", 30, 16, page_arrow("right", True))

    reg.add(":/huamianwidget/lvjing_front", 80, 80, tile_frame("check"))
    reg.add(":/huamianwidget/tietu_front", 80, 80, tile_frame("check"))
    reg.add(":/texiaowidget/guard_front", 80, 80, tile_frame("check"))
    reg.add(":/huamianwidget/tupian_hover", 80, 80, list_hover())

    reg.stateful(":/huamianwidget/btnadd_normal", 64, 28,
                 lambda s: pill_button(64, 28, "plus", "添加", s))
    reg.stateful(":/huamianwidget/btn_del_normal", 64, 28,
                 lambda s: pill_button(64, 28, "trash", "删除", s))
    reg.stateful(":/huamianwidget/btnclear_normal", 64, 28,
                 lambda s: pill_button(64, 28, "clear", "清空", s))
    reg.stateful(":/huamianwidget/btnplay_normal", 96, 28, play_button)

    reg.add(":/texiaowidget/Resources/texiaowidget/guajianwidget/kuang-normal.png", 83, 46,
            slot_box("normal"))
    reg.add(":/texiaowidget/Resources/texiaowidget/guajianwidget/kuang-hover.png", 83, 46,
            slot_box("hover"))
    reg.add(":/texiaowidget/zimu_arrow", 12, 8, combo_arrow())


def play_button(state):
    """The slideshow's play switch: a filled call to action; pressed means the show runs."""
    w, h = 96, 28
    defs = ""
    if state == "press":
        body = rect(0, 0, w, h, 14, NIGHT_2)
        body += circle(20, 14, 7, LIVE_RED)
        body += icon("stop", 15, 9, 10, WHITE)
        body += text(56, 14, "停止播放", 12, WHITE, 500, fit=60)
        return svg(w, h, body)
    fill, defs = accent_gradient()
    body = rect(0, 0, w, h, 14, f"url(#{fill})")
    if state == "hover":
        body += rect(0, 0, w, h, 14, WHITE, opacity=0.16)
    body += icon("play", 13, 7, 14, WHITE)
    body += text(56, 14, "开始播放", 12, WHITE, 500, fit=60)
    return svg(w, h, body, defs)
