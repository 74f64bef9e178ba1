#pragma once
// How the studio is scaled on the screen it starts on. Sizes in the windows are logical pixels;
// the scale follows the desktop's logical DPI (the X resource Xft.dpi that desktops set for
// their text scaling, else 96), never the physical DPI the X server derives from a monitor's
// millimetres, and comes in halves so that the 1070 x 670 studio and its art land on whole
// device pixels: 96 dpi gives exactly 1070 x 670, 144 dpi 1605 x 1005, 192 dpi 2140 x 1340.
#include <QByteArray>

namespace HighDpiStart {

// The Xft.dpi entry of an X resource database text ("Xft.dpi:\t144"); 0 when there is none or
// it is not a positive number.
double xftDpi(const QByteArray &resources);

// The scale for a desktop of `logicalDpi` (0: none set, taken as 96): dpi / 96 rounded to the
// nearest half, a tie going down, never below 1.
double scaleForDpi(double logicalDpi);

// Reads Xft.dpi from the X server named by DISPLAY (0 without a server or the entry).
double desktopDpi();

// Before the application object exists: turns Qt's scaling on with the scale above. A
// developer's own QT_FONT_DPI or QT_SCREEN_SCALE_FACTORS is left in force; QT_SCALE_FACTOR
// multiplies as always.
void configure();

} // namespace HighDpiStart
