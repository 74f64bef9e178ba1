"""Line icons on a 24-unit grid: 2 units of padding, 1.75-unit strokes, round caps and joins.

Shapes use currentColor, so one glyph serves every state; icon() sets the colour.
"""
import math

from kit import ICON_STROKE


def _gear():
    teeth, outer, inner = 8, 9.6, 7.2
    pts = []
    for i in range(teeth * 4):
        a = 2 * math.pi * i / (teeth * 4) - math.pi / 2
        r = outer if i % 4 in (1, 2) else inner
        pts.append(f"{12 + r * math.cos(a):.2f},{12 + r * math.sin(a):.2f}")
    return (f'<path d="M{" L".join(pts)}Z"/>'
            '<circle cx="12" cy="12" r="3"/>')


GLYPHS = {
    "camera": '<rect x="2.5" y="6" width="13" height="12" rx="3"/>'
              '<path d="M15.5 10.4 21.5 7v10l-6-3.4"/>',
    "screen": '<rect x="2.5" y="3.5" width="19" height="13" rx="2"/>'
              '<path d="M9 20.5h6M12 16.5v4"/>'
              '<path d="M6.5 9V7h2M17.5 11v2h-2"/>',
    "sound": '<path d="M9 17.5V6l10-2.2v11.5"/>'
             '<circle cx="6.5" cy="17.5" r="2.5"/><circle cx="16.5" cy="15.3" r="2.5"/>',
    "record": '<circle cx="12" cy="12" r="8.5"/>'
              '<circle cx="12" cy="12" r="3.6" fill="currentColor" stroke="none"/>',
    "photo": '<path d="M4 7.5h3l1.6-2.5h6.8L17 7.5h3a1.5 1.5 0 0 1 1.5 1.5v9a1.5 1.5 0 0 1-1.5 '
             '1.5H4A1.5 1.5 0 0 1 2.5 18V9A1.5 1.5 0 0 1 4 7.5z"/><circle cx="12" cy="13" r="3.6"/>',
    "gear": _gear(),
    "feedback": '<path d="M5 4.5h14a2 2 0 0 1 2 2v9a2 2 0 0 1-2 2h-7.5L7 21v-3.5H5a2 2 0 0 1-2-2v-9a2 '
                '2 0 0 1 2-2z"/><path d="M7.5 9.5h9M7.5 13h5.5"/>',
    "minus": '<path d="M4.5 12h15"/>',
    "close": '<path d="M6 6l12 12M18 6 6 18"/>',
    "beautify": '<circle cx="11" cy="13" r="7.5"/>'
                '<path d="M8.3 15.2c1.5 1.5 3.9 1.5 5.4 0"/>'
                '<circle cx="8.6" cy="11.6" r="0.9" fill="currentColor" stroke="none"/>'
                '<circle cx="13.4" cy="11.6" r="0.9" fill="currentColor" stroke="none"/>'
                '<path d="M19.5 1.8q.4 2.3 2.7 2.7-2.3.4-2.7 2.7-.4-2.3-2.7-2.7 2.3-.4 2.7-2.7z" '
                'fill="currentColor" stroke-width="0.8"/>',
    "sticker": '<path d="M5 3.5h10l5.5 5.5v10a1.5 1.5 0 0 1-1.5 1.5H5A1.5 1.5 0 0 1 3.5 19V5A1.5 1.5 '
               '0 0 1 5 3.5z"/><path d="M15 3.5V8a1 1 0 0 0 1 1h4.5"/>'
               '<path d="M8.5 14.5c1.8 1.8 4.2 1.8 6 0"/>'
               '<circle cx="9.2" cy="10.8" r="0.9" fill="currentColor" stroke="none"/>'
               '<circle cx="13.2" cy="10.8" r="0.9" fill="currentColor" stroke="none"/>',
    "pendant": '<path d="M12 1.8v3.4"/><circle cx="12" cy="6.6" r="1.4"/>'
               '<path d="M12 21c-4.5-3-7.5-5.6-7.5-9a3.6 3.6 0 0 1 7.5-1.4A3.6 3.6 0 0 1 19.5 12c0 '
               '3.4-3 6-7.5 9z"/>',
    "picture": '<rect x="2.5" y="4" width="19" height="16" rx="2.5"/>'
               '<path d="M2.8 17.2l5.2-5.2 4.2 4.2 3-3 6 6"/><circle cx="16" cy="9" r="1.8"/>',
    "subtitle": '<rect x="2.5" y="4.5" width="19" height="15" rx="2.5"/>'
                '<path d="M6.5 15.5h4M13 15.5h4.5M6.5 11.5h11"/>',
    "sun": '<circle cx="12" cy="12" r="4"/>'
           '<path d="M12 2.5v2.2M12 19.3v2.2M2.5 12h2.2M19.3 12h2.2M5.3 5.3l1.6 1.6M17.1 17.1l1.6 '
           '1.6M5.3 18.7l1.6-1.6M17.1 6.9l1.6-1.6"/>',
    "drop": '<path d="M12 3c3.6 4.4 6.2 7.6 6.2 10.9a6.2 6.2 0 0 1-12.4 0C5.8 10.6 8.4 7.4 12 3z"/>'
            '<path d="M9.2 14.2a3 3 0 0 0 2.6 2.8"/>',
    "slim": '<path d="M7.5 5c0 8 1.8 13.5 4.5 15 2.7-1.5 4.5-7 4.5-15"/>'
            '<path d="M1.8 12h3.4M3.8 10.4 5.4 12l-1.6 1.6M22.2 12h-3.4M20.2 10.4 18.6 12l1.6 1.6"/>',
    "eye": '<path d="M2 12s3.6-6.5 10-6.5S22 12 22 12s-3.6 6.5-10 6.5S2 12 2 12z"/>'
           '<circle cx="12" cy="12" r="3.4"/>'
           '<circle cx="12" cy="12" r="1.2" fill="currentColor" stroke="none"/>',
    "plus": '<path d="M12 5v14M5 12h14"/>',
    "trash": '<path d="M4 6.5h16M9.5 6.5V4h5v2.5M6.3 6.5l1 13.5h9.4l1-13.5M10 10.5v6M14 10.5v6"/>',
    "clear": '<path d="M3.5 6h11M3.5 11h11M3.5 16h6"/><path d="M14.5 14l5.5 5.5M20 14l-5.5 5.5"/>',
    "play": '<path d="M8 5.2v13.6L19 12z" fill="currentColor"/>',
    "stop": '<rect x="6.5" y="6.5" width="11" height="11" rx="2" fill="currentColor"/>',
    "adjust": '<path d="M3.5 7h9M18.5 7h2M3.5 17h3M11.5 17h9"/>'
              '<circle cx="15.5" cy="7" r="2.6"/><circle cx="8.5" cy="17" r="2.6"/>',
    "magic": '<path d="M9.5 13.5q.8 4.5 5.3 5.3-4.5.8-5.3 5.3-.8-4.5-5.3-5.3 4.5-.8 5.3-5.3z" '
             'transform="translate(0 -6.5)" fill="currentColor" stroke-width="1"/>'
             '<path d="M18 3q.5 2.5 3 3-2.5.5-3 3-.5-2.5-3-3 2.5-.5 3-3z" fill="currentColor" '
             'stroke-width="0.8"/><circle cx="18.5" cy="17.5" r="1.6" fill="currentColor" '
             'stroke="none"/>',
    "pip": '<rect x="2.5" y="4.5" width="19" height="15" rx="2.5"/>'
           '<rect x="12" y="11.5" width="7" height="5.5" rx="1.2" fill="currentColor" stroke="none"/>',
    "fullscreen": '<path d="M3.5 9V4.5H8M16 4.5h4.5V9M20.5 15v4.5H16M8 19.5H3.5V15"/>'
                  '<rect x="7.5" y="8" width="9" height="8" rx="1.5" fill="currentColor" '
                  'stroke="none" opacity="0.35"/>',
    "power": '<path d="M12 3v8.5"/><path d="M6.4 6.8a8 8 0 1 0 11.2 0"/>',
    "upload": '<path d="M12 15.5V4.5M7.5 9 12 4.5 16.5 9"/>'
              '<path d="M4 14.5v3.5a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3.5"/>',
    "restore": '<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3"/><path d="M4.2 3.8v4.4h4.4"/>',
    "left": '<path d="M14.5 6 8.5 12l6 6"/>',
    "right": '<path d="M9.5 6l6 6-6 6"/>',
    "down": '<path d="M6 9.5l6 6 6-6"/>',
    "check": '<path d="M5 12.5l4.5 4.5L19 7.5"/>',
    "filter": '<circle cx="9" cy="9.5" r="5.5"/><circle cx="15" cy="9.5" r="5.5"/>'
              '<circle cx="12" cy="14.8" r="5.5"/>',
    "heart": '<path d="M12 20c-4.8-3.1-8-5.9-8-9.4A4 4 0 0 1 12 9a4 4 0 0 1 8 1.6c0 3.5-3.2 6.3-8 '
             '9.4z"/>',
    "mirror_h": '<path d="M12 2.5v19" stroke-dasharray="1.6 2.4" stroke-opacity="0.55"/>'
                '<path d="M9.5 6 2.5 18h7z" fill="currentColor"/>'
                '<path d="M14.5 6l7 12h-7z"/>',
    "mirror_v": '<path d="M2.5 12h19" stroke-dasharray="1.6 2.4" stroke-opacity="0.55"/>'
                '<path d="M6 9.5 18 2.5v7z" fill="currentColor"/>'
                '<path d="M6 14.5l12 7v-7z"/>',
    "mirror_both": '<path d="M12 2.5v19M2.5 12h19" stroke-dasharray="1.6 2.4" '
                   'stroke-opacity="0.55"/>'
                   '<path d="M9.5 3 3 9.5h6.5z" fill="currentColor"/>'
                   '<path d="M14.5 21l6.5-6.5h-6.5z"/>'
                   '<path d="M16.5 4.5a5 5 0 0 1 3 3M7.5 19.5a5 5 0 0 1-3-3" stroke-width="1.4"/>',
    "rocket": '<path d="M12 2.5c3.6 2.4 5.2 6.3 4.6 11.2l-2.3 2.3H9.7l-2.3-2.3C6.8 8.8 8.4 4.9 12 '
              '2.5z"/><circle cx="12" cy="9.5" r="1.8"/>'
              '<path d="M7.4 13.7 4.5 16l1.2 3.2 3-1.7M16.6 13.7l2.9 2.3-1.2 3.2-3-1.7M10.5 19.5 12 '
              '21.8l1.5-2.3"/>',
}


def icon(name, x, y, size, colour, stroke=ICON_STROKE, opacity=None):
    """The glyph scaled into the square (x, y, size); stroke is in grid units."""
    s = size / 24.0
    o = f' opacity="{opacity}"' if opacity is not None else ""
    return (f'<g transform="translate({x:.2f} {y:.2f}) scale({s:.4f})" color="{colour}" '
            f'fill="none" stroke="currentColor" stroke-width="{stroke}" stroke-linecap="round" '
            f'stroke-linejoin="round"{o}>{GLYPHS[name]}</g>')
