/*
 * Draws a ring around one control, as a see-through child of that control's window. surround
 * chooses the shape, lays the widget over the control with a margin and stores m_round and
 * m_radius, which paintEvent then uses with the widget's own size. A shape property on the control
 * outranks the guess from its proportions.
 */
#include "ui/style/FocusRing.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVariant>

#include <cstdlib>

namespace {
constexpr int kPenWidth = 2;
constexpr int kSquareTolerance = 4;
constexpr qreal kBoxRadius = 6.0;
} // namespace

FocusRing::FocusRing(QWidget *window) : QWidget(window) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    hide();
}

QColor FocusRing::colour() {
    return QColor(0x8a, 0x5c, 0xf6);
}

// A valid property settles the answer, so "pill" or "box" gives false here. Otherwise a 32 by 30
// button is round, its sides differing by no more than 4.
bool FocusRing::wantsRound(const QWidget *control) {
    const QVariant shape = control->property(kShapeProperty);
    if (shape.isValid())
        return shape.toString() == QLatin1String("round");
    return qobject_cast<const QAbstractButton *>(control) != nullptr &&
           std::abs(control->width() - control->height()) <= kSquareTolerance;
}

// A 40 by 30 button is a pill as 40 exceeds 34; one 30 wide and 40 high is neither round nor pill
// and gets the box.
bool FocusRing::wantsPill(const QWidget *control) {
    const QVariant shape = control->property(kShapeProperty);
    if (shape.isValid())
        return shape.toString() == QLatin1String("pill");
    return qobject_cast<const QAbstractButton *>(control) != nullptr &&
           control->width() > control->height() + kSquareTolerance;
}

void FocusRing::surround(QWidget *control) {
    if (control == nullptr || !control->isVisible() || control->window() != parentWidget()) {
        hide();
        return;
    }
    m_round = wantsRound(control);
    const QRect area(control->mapTo(parentWidget(), QPoint(0, 0)), control->size());
    setGeometry(area.adjusted(-kMargin, -kMargin, kMargin, kMargin));
    // Uses the ring's new height, so it must follow setGeometry. A control 30 high gives a ring 36
    // high and a radius of 17, half of the 34 that paintEvent leaves after its inset.
    m_radius = wantsPill(control) ? height() / 2.0 - 1 : kBoxRadius;
    raise();
    show();
    update();
}

void FocusRing::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half the pen's width falls outside the path, so an inset of 1 keeps the 2 wide line within
    // the widget.
    const QRectF outer = QRectF(rect()).adjusted(1, 1, -1, -1);
    // A thin light line inside the accent keeps the ring visible on the dark title bar as on
    // the white cards.
    const QRectF inner =
        outer.adjusted(kPenWidth - 0.5, kPenWidth - 0.5, -kPenWidth + 0.5, -kPenWidth + 0.5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(colour(), kPenWidth));
    if (m_round)
        painter.drawEllipse(outer);
    else
        painter.drawRoundedRect(outer, m_radius, m_radius);
    painter.setPen(QPen(QColor(255, 255, 255, 170), 1));
    if (m_round)
        painter.drawEllipse(inner);
    else
        painter.drawRoundedRect(inner, m_radius - kPenWidth, m_radius - kPenWidth);
}
