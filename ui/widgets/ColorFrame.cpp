/*
 * Lets the user choose a colour from a small filled box. A mouse press and the three accepted keys
 * all end in pick(), which runs m_picker, a function the owner can replace. A valid answer is
 * stored and shown before the signal goes out, so a listener can already read it through color().
 */
#include "ui/widgets/ColorFrame.h"

#include "effects/SubtitleSettings.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QColorDialog>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {
constexpr int kWidth = 100;

// Screen readers meet the swatch as the button it acts as.
QAccessibleInterface *swatchInterface(const QString &className, QObject *object) {
    if (className == QLatin1String("ColorFrame") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget *>(object), QAccessible::Button);
    // Null leaves other classes to the remaining factories.
    return nullptr;
}
} // namespace

ColorFrame::ColorFrame(QWidget *parent) : QFrame(parent) {
    setFrameShape(QFrame::Box);
    setAutoFillBackground(true);
    setFixedWidth(kWidth);
    setPalette(QPalette(QColor(0, 0, 0)));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // The static makes the first swatch install the factory and later ones skip it, once per
    // process.
    static const bool registered = [] {
        QAccessible::installFactory(swatchInterface);
        return true;
    }();
    Q_UNUSED(registered);
    m_picker = [](const QColor &initial) {
        return QColorDialog::getColor(initial, nullptr, QString());
    };
}

void ColorFrame::mousePressEvent(QMouseEvent *event) {
    event->accept();
    pick();
}

void ColorFrame::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Space || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        event->accept();
        pick();
        return;
    }
    QFrame::keyPressEvent(event);
}

void ColorFrame::pick() {
    const QColor chosen = m_picker(QColor(Qt::blue));
    if (!chosen.isValid())
        return;
    m_color = chosen;
    setPalette(QPalette(chosen));
    setAccessibleDescription(chosen.name());
    emit clickSignal();
}
