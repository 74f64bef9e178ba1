"""Dialog backgrounds and dialog buttons, the sound panel's buttons and the first-run guide."""
from chrome import app_icon
from icons import icon
from kit import (LINE, LIVE_RED, MUTED, NIGHT, NIGHT_2, ON_DARK, PINK, PINK_DEEP, PINK_LIGHT,
                 PLUM, STRONG, SURFACE, TINT, TINT_PINK, VIOLET, VIOLET_SOFT, WHITE, WINE,
                 accent_gradient, circle, hairline_rect, heart_path, line, linear,
                 night_gradient, radial, rect, shadow, sparkle, stars, svg, text, text_width,
                 uid)


def dialog_card(width, height, band, glyph=None, title=None, seed=3):
    """White dialog with a night header band of the given height carrying its own caption."""
    clip = uid("c")
    bg, d1 = night_gradient()
    glow, d2 = radial([(0, PINK, 0.5), (1, PINK, 0)])
    accent, d3 = accent_gradient()
    defs = d1 + d2 + d3 + f'<clipPath id="{clip}">{rect(0, 0, width, height, 12)}</clipPath>'
    body = [rect(0, 0, width, height, 12, SURFACE), f'<g clip-path="url(#{clip})">',
            rect(0, 0, width, band, 0, f"url(#{bg})"),
            f'<ellipse cx="{width * 0.78:.0f}" cy="0" rx="{width * 0.45:.0f}" ry="{band}" '
            f'fill="url(#{glow})"/>',
            stars(width, band, max(8, width // 25), seed, 1.1, (0.15, 0.5)),
            rect(0, band - 2, width, 2, 0, f"url(#{accent})"), '</g>',
            hairline_rect(0, 0, width, height, 12, LINE, extra='stroke-opacity="0.8"')]
    if title:
        x = 20
        if glyph:
            body.append(icon(glyph, 20, band / 2 - 9, 18, PINK_LIGHT, 2.0))
            x = 45
        body.append(text(x, band / 2, title, 16, WHITE, 700, "start", 1, fit=width - x - 60))
    return "".join(body), defs


def settings_background():
    w, h = 382, 365
    body, defs = dialog_card(w, h, 52, "gear", "设置")
    for y in (106.5, 163.5, 289.5):
        body += line(20, y, 362, y, LINE)
    body += text(362, 345, "Vantorelle 直播伴侣", 10, "#c2b8d6", 400, "end", 1)
    return svg(w, h, body, defs)


def photo_background():
    w, h = 337, 368
    body, defs = dialog_card(w, h, 48, "photo", "拍照")
    body += hairline_rect(6, 49, 325, 243, 6, LINE, TINT)
    body += icon("photo", 148, 150, 40, "#d8cdea", 1.5)
    return svg(w, h, body, defs)


def message_background():
    """Message box and feedback dialog; it is stretched to both sizes, so it stays simple."""
    w, h = 380, 300
    clip = uid("c")
    accent, d1 = accent_gradient()
    glow, d2 = radial([(0, PINK, 0.10), (1, PINK, 0)])
    defs = d1 + d2 + f'<clipPath id="{clip}">{rect(0, 0, w, h, 12)}</clipPath>'
    body = (rect(0, 0, w, h, 12, SURFACE)
            + f'<g clip-path="url(#{clip})">{rect(0, 0, w, 4, 0, f"url(#{accent})")}'
              f'<ellipse cx="{w}" cy="{h}" rx="170" ry="120" fill="url(#{glow})"/></g>'
            + hairline_rect(0, 0, w, h, 12, LINE))
    return svg(w, h, body, defs)


def update_background(latest=False):
    """The update prompt; the `latest` card answers a check that found nothing newer."""
    w, h = 421, 435
    body, defs = dialog_card(w, h, 130, seed=9)
    lens, d = accent_gradient()
    sh, d2 = shadow(blur=5, dy=4, opacity=0.4, colour="#0c0518")
    defs += d + d2
    if latest:
        mark = icon("check", 60, 37, 56, WHITE, 2.2)
        title, line2 = "已是最新版本", "感谢您一直使用 Vantorelle 直播伴侣"
    else:
        mark = icon("rocket", 62, 39, 52, WHITE, 1.6)
        title, line2 = "发现新版本", "更流畅的美颜，更多好玩的特效"
    body += (f'<g filter="url(#{sh})">{circle(88, 65, 40, f"url(#{lens})", WHITE, 3)}</g>'
             + mark
             + sparkle(140, 30, 7, WHITE, 0.9) + sparkle(40, 104, 5, WHITE, 0.7)
             + text(150, 54, title, 26, WHITE, 700, "start", 2, fit=w - 165)
             + text(151, 88, line2, 13, "#e8d9ff", 400, "start", 1, fit=w - 165))
    return svg(w, h, body, defs)


def action_button(width, height, caption, primary=True):
    if primary:
        fill, defs = accent_gradient()
        gloss, d2 = linear([(0, WHITE, 0.28), (1, WHITE, 0)])
        body = (rect(0, 0, width, height, height / 2, f"url(#{fill})")
                + rect(3, 2, width - 6, height / 2 - 2, height / 4, f"url(#{gloss})")
                + text(width / 2, height / 2, caption, 14, WHITE, 500, spacing=2,
                       fit=width - height * 0.8))
        return svg(width, height, body, defs + d2)
    body = (hairline_rect(0, 0, width, height, height / 2, "#d6cbe8", SURFACE)
            + text(width / 2, height / 2, caption, 14, "#6f6585", 500, spacing=2,
                   fit=width - height * 0.8))
    return svg(width, height, body)


def small_pill_label(glyph, caption, icon_x, text_x):
    """Icon and word of a 60 x 20 pill; English words get the room of a smaller icon."""
    if text_width(caption, 11, 500) <= 60 - text_x - 6:
        return icon(glyph, icon_x, 3, 14, VIOLET, 2.4) + text(text_x, 10, caption, 11, VIOLET, 500,
                                                              "start")
    return icon(glyph, 6, 4, 12, VIOLET, 2.4) + text(20, 10, caption, 11, VIOLET, 500, "start",
                                                     fit=35)


def upload_button():
    body = (hairline_rect(0, 0, 60, 20, 10, VIOLET_SOFT, TINT)
            + small_pill_label("upload", "上传", 9, 27))
    return svg(60, 20, body)


def change_picture_button():
    """The settings dialog's idle-picture button: it replaces the picture, it uploads nothing."""
    body = (hairline_rect(0, 0, 60, 20, 10, VIOLET_SOFT, TINT)
            + small_pill_label("picture", "更换", 8, 26))
    return svg(60, 20, body)


def update_check_button():
    """The settings dialog's update check, a sibling of the upload pill."""
    body = (hairline_rect(0, 0, 60, 20, 10, VIOLET_SOFT, TINT)
            + small_pill_label("restore", "检查", 8, 26))
    return svg(60, 20, body)


def mirror_button(glyph, caption, active):
    w, h = 74, 95
    defs = ""
    if active:
        ring, defs = accent_gradient()
        body = (hairline_rect(0, 0, w, h, 10, f"url(#{ring})", TINT_PINK, 1.5)
                + circle(37, 36, 22, WHITE) + icon(glyph, 21, 20, 32, PINK, 1.7)
                + text(37, 76, caption, 12, STRONG, 700, fit=66)
                + circle(63, 11, 7, f"url(#{ring})") + icon("check", 58, 6, 10, WHITE, 3.4))
    else:
        body = (hairline_rect(0, 0, w, h, 10, LINE, SURFACE)
                + circle(37, 36, 22, TINT) + icon(glyph, 21, 20, 32, MUTED, 1.7)
                + text(37, 76, caption, 12, "#6f6585", 500, fit=66))
    return svg(w, h, body, defs)


def effect_box(hover):
    if hover:
        body = hairline_rect(0, 0, 88, 24, 12, PINK, TINT_PINK)
    else:
        body = hairline_rect(0, 0, 88, 24, 12, "#ddd2ee", TINT)
    return svg(88, 24, body)


def switch(on):
    if on:
        fill, defs = accent_gradient()
        body = rect(0, 0, 46, 16, 8, f"url(#{fill})") + circle(38, 8, 6, WHITE)
        body += text(16, 8, "开", 10, WHITE, 700, fit=22)
        return svg(46, 16, body, defs)
    body = rect(0, 0, 46, 16, 8, "#d9d2e5") + circle(8, 8, 6, WHITE) + text(30, 8, "关", 10, WHITE, 700, fit=24)
    return svg(46, 16, body)


def guide_button(width, caption, glyph):
    fill, defs = linear([(0, PINK_LIGHT), (0.5, "#f0569c"), (1, VIOLET)], 0, 0, 1, 0)
    sh, d2 = shadow(blur=2.5, dy=2, opacity=0.45, colour="#0c0518")
    tw = min(text_width(caption, 15, 700), width - 36)
    x0 = (width - (tw + 4 + 14)) / 2
    body = (f'<g filter="url(#{sh})">{rect(2, 2, width - 4, 35, 17.5, f"url(#{fill})")}</g>'
            + text(x0, 19.5, caption, 15, WHITE, 700, "start", fit=tw)
            + icon(glyph, x0 + tw + 4, 12.5, 14, WHITE, 2.8))
    return svg(width, 41, body, defs + d2)


# --- first-run guide ----------------------------------------------------------------------------

def guide_base(seed):
    bg, d1 = linear([(0, NIGHT), (0.6, PLUM), (1, WINE)], 0, 0, 1, 1)
    o1, d2 = radial([(0, PINK, 0.45), (1, PINK, 0)])
    o2, d3 = radial([(0, "#5f8bff", 0.38), (1, "#5f8bff", 0)])
    clip = uid("c")
    defs = d1 + d2 + d3 + f'<clipPath id="{clip}">{rect(0, 0, 1000, 620, 18)}</clipPath>'
    body = (rect(0, 0, 1000, 620, 18, f"url(#{bg})") + f'<g clip-path="url(#{clip})">'
            + circle(170, 120, 380, f"url(#{o1})") + circle(900, 560, 420, f"url(#{o2})")
            + stars(1000, 620, 90, seed, 1.8) + rect(0, 0, 1000, 30, 0, WHITE, opacity=0.04)
            + '</g>' + app_icon(16, 6, 18)
            + text(42, 15, "Vantorelle 直播伴侣 · 新手引导", 12, ON_DARK, 400, "start", 1))
    return body, defs


def page_dots(active):
    out = ""
    for i, x in enumerate((488, 512)):
        if i + 1 == active:
            out += rect(x - 10, 591, 20, 6, 3, PINK_LIGHT)
        else:
            out += circle(x, 594, 3, WHITE, opacity=0.35)
    return out


def mini_studio(x, y, scale, highlight):
    """A small drawing of the studio window, used to point at its parts."""
    s = scale
    accent, defs = accent_gradient()
    stage, d2 = linear([(0, "#2b1752"), (1, "#4a1f62")], 0, 0, 1, 1)
    sh, d3 = shadow(blur=10, dy=8, opacity=0.5, colour="#07020f")
    defs += d2 + d3
    g = [f'<g transform="translate({x} {y}) scale({s})">',
         f'<g filter="url(#{sh})">{rect(0, 0, 1000, 600, 16, "#f7f3fc")}</g>',
         rect(0, 0, 1000, 46, 0, NIGHT_2), rect(0, 30, 1000, 16, 0, NIGHT_2),
         rect(0, 0, 1000, 46, 16, NIGHT_2), rect(0, 44, 1000, 3, 0, f"url(#{accent})"),
         circle(40, 23, 11, PINK_LIGHT), rect(60, 16, 150, 14, 7, WHITE, opacity=0.5),
         rect(20, 62, 640, 440, 6, f"url(#{stage})"),
         rect(20, 510, 640, 74, 6, WHITE)]
    for i in range(5):
        g.append(rect(70 + i * 120, 522, 60, 50, 10, "#efe9f8" if i != 2 else PINK_LIGHT))
    g.append(rect(680, 62, 300, 522, 10, WHITE))
    for i in range(3):
        g.append(rect(700 + i * 95, 76, 80, 26, 8, "#efe9f8" if i else "#e9ddff"))
    for i in range(4):
        g.append(rect(700, 126 + i * 34, 40, 16, 8, "#efe9f8"))
        g.append(rect(750, 131 + i * 34, 210, 6, 3, "#ebe4f5"))
        g.append(rect(750, 131 + i * 34, 60 + 30 * i, 6, 3, PINK_LIGHT))
    for i in range(6):
        g.append(rect(700 + (i % 3) * 95, 280 + (i // 3) * 100, 80, 80, 10,
                      ("#ffd6e8", "#e4d8ff", "#d9ecff")[i % 3]))
    g.append(rect(700, 500, 130, 66, 12, f"url(#{accent})"))
    g.append(rect(850, 500, 130, 66, 12, "#efe9f8"))
    g.append(circle(340, 282, 64, WHITE, opacity=0.12))
    g.append(rect(250, 380, 180, 52, 26, f"url(#{accent})"))
    for cx in (870, 915, 955):
        g.append(circle(cx, 23, 10, ON_DARK, opacity=0.8))
    if highlight == "settings":
        g.append(circle(870, 23, 26, "none", PINK_LIGHT, 6))
        g.append(circle(870, 23, 40, "none", PINK_LIGHT, 3, opacity=0.4))
    if highlight == "effects":
        g.append(hairline_rect(672, 54, 316, 538, 14, PINK_LIGHT, sw=6))
        g.append(hairline_rect(242, 372, 196, 68, 34, PINK_LIGHT, sw=5))
    g.append("</g>")
    return "".join(g), defs


def guide_settings_page():
    body, defs = guide_base(21)
    studio, d = mini_studio(520, 268, 0.42, "settings")
    defs += d
    ring, d2 = accent_gradient()
    defs += d2
    body += (circle(190, 150, 92, WHITE, opacity=0.06) + circle(190, 150, 70, f"url(#{ring})")
             + icon("gear", 140, 100, 100, WHITE, 1.5)
             + sparkle(270, 80, 10, WHITE, 0.9) + sparkle(108, 236, 7, WHITE, 0.7))
    body += (text(380, 66, "第一步", 15, PINK_LIGHT, 700, "start", 3)
             + text(380, 100, "先把摄像头设置好", 30, WHITE, 700, "start", 2)
             + text(380, 140, "点击标题栏右上角的齿轮，选择摄像头、采集尺寸和镜像方向。", 15,
                    "#e8d9ff", 400, "start", fit=600))
    body += studio
    body += (line(884.5, 246, 884.5, 262, PINK_LIGHT, 2)
             + rect(836, 214, 98, 30, 15, WHITE)
             + text(885, 229, "点这里设置", 13, STRONG, 700, fit=86))
    body += text(70, 330, "摄像头", 20, WHITE, 700, "start", 1)
    body += text(70, 362, "选择要使用的设备", 14, ON_DARK, 400, "start")
    body += text(70, 420, "采集尺寸", 20, WHITE, 700, "start", 1)
    body += text(70, 452, "640 × 480 或更高清晰度", 14, ON_DARK, 400, "start")
    body += text(70, 510, "画面镜像", 20, WHITE, 700, "start", 1)
    body += text(70, 542, "水平、垂直或双向翻转", 14, ON_DARK, 400, "start")
    for y, glyph in ((346, "camera"), (436, "screen"), (526, "mirror_h")):
        body += circle(40, y, 17, WHITE, opacity=0.1) + icon(glyph, 29, y - 11, 22, PINK_LIGHT, 1.8)
    body += page_dots(1)
    return svg(1000, 620, body, defs)


def guide_effects_page():
    body, defs = guide_base(33)
    studio, d = mini_studio(520, 268, 0.42, "effects")
    ring, d2 = accent_gradient()
    defs += d + d2
    body += (circle(165, 160, 92, WHITE, opacity=0.06) + circle(165, 160, 70, f"url(#{ring})")
             + icon("beautify", 117, 112, 96, WHITE, 1.5)
             + sparkle(248, 86, 10, WHITE, 0.9) + sparkle(86, 244, 7, WHITE, 0.7))
    body += (text(330, 80, "第二步", 15, PINK_LIGHT, 700, "start", 3)
             + text(330, 116, "装扮画面，马上开播", 30, WHITE, 700, "start", 2)
             + text(330, 158, "在右侧选择美颜、滤镜、贴图和挂件，加上字幕或图片轮播；", 15,
                    "#e8d9ff", 400, "start", fit=650)
             + text(330, 186, "点击预览中的“马上开播”，直播软件里选择 Vantorelle 直播伴侣 摄像头。",
                    15, "#e8d9ff", 400, "start", fit=650))
    body += studio
    cards = (("beautify", "美颜滤镜", "美白 · 磨皮 · 瘦脸 · 大眼"),
             ("pendant", "贴图挂件", "跟随人脸的萌趣贴图"),
             ("subtitle", "字幕图片", "滚动字幕与图片轮播"))
    for i, (glyph, title, sub) in enumerate(cards):
        y = 318 + i * 90
        body += rect(40, y, 420, 74, 14, WHITE, opacity=0.08)
        body += circle(80, y + 37, 22, f"url(#{ring})") + icon(glyph, 67, y + 24, 26, WHITE, 1.8)
        body += text(118, y + 26, title, 18, WHITE, 700, "start", 1)
        body += text(118, y + 52, sub, 13, ON_DARK, 400, "start", fit=330)
    body += page_dots(2)
    return svg(1000, 620, body, defs)


def register(reg):
    reg.add(":/set/Resources/set/box-set.png", 382, 365, settings_background())
    reg.add(":/set/Resources/set/xinbanben.png", 421, 435, update_background())
    reg.add(":/set/Resources/set/xinbanben-latest.png", 421, 435, update_background(latest=True))
    reg.add(":/set/Resources/set/upload-normal.png", 60, 20, upload_button())
    reg.add(":/set/Resources/set/update-check.png", 60, 20, update_check_button())
    reg.add(":/set/Resources/set/change-picture.png", 60, 20, change_picture_button())
    for name, glyph, caption in (("shuang", "mirror_both", "双向镜像"),
                                 ("level", "mirror_h", "水平镜像"),
                                 ("vertical", "mirror_v", "垂直镜像")):
        reg.add(f":/set/Resources/set/frame-{name}-normal.png", 74, 95,
                mirror_button(glyph, caption, False))
        reg.add(f":/set/Resources/set/frame-{name}-hover.png", 74, 95,
                mirror_button(glyph, caption, True))

    reg.add(":/contentwidget/Resources/set/btn-confirm.png", 80, 30, action_button(80, 30, "确定"))
    reg.add(":/contentwidget/Resources/set/btn-update.png", 104, 30,
            action_button(104, 30, "立即升级"))
    reg.add(":/submitwidget/submit_bk", 337, 368, photo_background())
    reg.add(":/submitwidget/submit_submit", 80, 30, action_button(80, 30, "确定"))
    reg.add(":/submitwidget/submit_cancel", 80, 30, action_button(80, 30, "取消", primary=False))
    reg.add(":/texiaowidget/guaijian_bg", 380, 300, message_background())

    reg.add(":/yinxiao/Resources/yinixao/box-normal.png", 88, 24, effect_box(False))
    reg.add(":/yinxiao/Resources/yinixao/box-hover.png", 88, 24, effect_box(True))
    reg.add(":/yinxiao/Resources/yinixao/quick-blue.png", 46, 16, switch(True))
    reg.add(":/yinxiao/Resources/yinixao/quick-grey.png", 46, 16, switch(False))

    reg.add(":/guide/Resources/guide/guide_set.png", 1000, 620, guide_settings_page())
    reg.add(":/guide/Resources/guide/guide_pic.png", 1000, 620, guide_effects_page())
    reg.add(":/guide/Resources/guide/next.png", 90, 41, guide_button(90, "下一步", "right"))
    reg.add(":/guide/Resources/guide/iknow.png", 106, 41, guide_button(106, "我知道了", "check"))
