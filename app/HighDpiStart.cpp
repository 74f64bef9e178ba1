/*
 * Derives one interface scale from the desktop's Xft.dpi and hands it to Qt through the
 * environment. configure() drives the chain: desktopDpi() fetches the resource text, xftDpi()
 * parses it and scaleForDpi() rounds the result. A dpi of 0 travels along that path as "not known"
 * and ends as scale 1.
 */
#include "app/HighDpiStart.h"

#include <QGuiApplication>
#include <QList>

#include <X11/Xlib.h>

#include <cmath>

namespace HighDpiStart {

namespace {
constexpr double kBaseDpi = 96.0;
} // namespace

double xftDpi(const QByteArray &resources) {
    // Later lines override earlier ones, as in the X resource manager.
    double dpi = 0.0;
    for (const QByteArray &line : resources.split('\n')) {
        const int colon = line.indexOf(':');
        if (colon < 0 || line.left(colon).trimmed() != "Xft.dpi")
            continue;
        bool ok = false;
        const double value = line.mid(colon + 1).trimmed().toDouble(&ok);
        // A later entry that is not a positive number resets the result to 0; an earlier good
        // value is not kept.
        dpi = ok && value > 0.0 && std::isfinite(value) ? value : 0.0;
    }
    return dpi;
}

double scaleForDpi(double logicalDpi) {
    const double ratio = (logicalDpi > 0.0 ? logicalDpi : kBaseDpi) / kBaseDpi;
    // Halves, a tie down: 1.25 stays 1, 1.3 becomes 1.5.
    const double halves = std::ceil(ratio * 2.0 - 0.5);
    // 120 dpi: ratio 1.25, ceil(2.5 - 0.5) = 2 halves, scale 1. 72 dpi: ratio 0.75, one half,
    // raised to 1.
    return std::max(1.0, halves / 2.0);
}

double desktopDpi() {
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return 0.0;
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return 0.0;
    // The string belongs to the display connection, so it is parsed before the connection is
    // closed.
    const char *resources = XResourceManagerString(display);
    const double dpi = resources ? xftDpi(QByteArray(resources)) : 0.0;
    XCloseDisplay(display);
    return dpi;
}

void configure() {
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
    // Qt computes the factor as logical DPI / 96; handing it a multiple of 48 makes it a half.
    QGuiApplication::setHighDpiScaleFactorRoundingPolicy(
        Qt::HighDpiScaleFactorRoundingPolicy::PassThrough);
    if (!qEnvironmentVariableIsEmpty("QT_FONT_DPI") ||
        !qEnvironmentVariableIsEmpty("QT_SCREEN_SCALE_FACTORS"))
        return;
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    if (!platform.isEmpty() && !platform.startsWith("xcb"))
        return;
    const double scale = scaleForDpi(desktopDpi());
    qputenv("QT_FONT_DPI", QByteArray::number(qRound(scale * kBaseDpi)));
}

} // namespace HighDpiStart
