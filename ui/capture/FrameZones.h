#pragma once
// Where the mouse is on a resizable frame, and what a drag in that place does to the frame.
// Everything is in screen pixels; a rectangle's right and bottom are its last pixels.
#include <QPoint>
#include <QRect>
#include <QSize>
#include <Qt>

enum class FrameZone : int {
    Inside = 0,
    Top = 1,
    TopLeft = 2,
    TopRight = 3,
    Bottom = 4,
    BottomLeft = 5,
    BottomRight = 6,
    Left = 7,
    Right = 8,
};

class FrameZones {
public:
    static constexpr int kMargin = 4;
    // The smallest frame a drag leaves, in both directions: a frame that collapsed or turned
    // inside out would grab a part of the desktop the user never chose.
    static constexpr int kMinimumSide = 50;

    // The first matching zone: corners before edges, edges before the inside. A strip includes
    // both its bounds (left strip: frame.left() <= x <= frame.left() + margin).
    static FrameZone zoneAt(const QRect &frame, const QPoint &cursor, int margin = kMargin);
    static Qt::CursorShape cursorFor(FrameZone zone);

    // The frame after one drag step of an edge or corner to the cursor; the opposite edges stay
    // put and the frame keeps at least kMinimumSide in each direction. Inside moves nothing.
    static QRect resized(const QRect &frame, FrameZone zone, const QPoint &cursor);
};
