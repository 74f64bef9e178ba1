#include "ui/widgets/ColorFrame.h"

#include "effects/SubtitleSettings.h"

#include <QColorDialog>
#include <QMouseEvent>

namespace {
constexpr int kWidth = 100;
}

ColorFrame::ColorFrame(QWidget *parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    setPalette(QPalette(QColor(0, 0, 0)));
    setCursor(Qt::PointingHandCursor);
    m_picker = [](const QColor &initial) {
        return QColorDialog::getColor(initial, nullptr, QString());
    };
}

void ColorFrame::mousePressEvent(QMouseEvent *event) {
    event->accept();
    const QColor chosen = m_picker(QColor(Qt::blue));
    if (!chosen.isValid())
        return;
    m_color = chosen;
    setPalette(QPalette(chosen));
    emit clickSignal();
}
