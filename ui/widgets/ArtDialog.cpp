/*
 * Gives dialogs a frameless window painted from one picture and lets the user drag it by its
 * surface, as there is no title bar. The picture is loaded at the first paint and kept until its
 * path changes.
 */
#include "ui/widgets/ArtDialog.h"

#include "resources/ArtPixmap.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

ArtDialog::ArtDialog(const QString &backgroundPath, QWidget *parent)
    : QDialog(parent), m_backgroundPath(backgroundPath) {
    // Closing it never ends the program, even as the last window shown (the studio in the tray).
    setAttribute(Qt::WA_QuitOnClose, false);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The picture's rounded corners and shadow show the desktop through.
    setAttribute(Qt::WA_TranslucentBackground);
}

void ArtDialog::setBackgroundPath(const QString &path) {
    m_backgroundPath = path;
    // The null pixmap is the sign for paintEvent to load the new picture.
    m_background = QPixmap();
    update();
}

// The dialog owns the button; placing it and connecting it are left to the caller.
QPushButton *ArtDialog::imageButton(const char *name, QSize size, const char *styleSheet) {
    auto *button = new QPushButton(this);
    button->setObjectName(QLatin1String(name));
    button->setFixedSize(size);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QLatin1String(styleSheet));
    return button;
}

void ArtDialog::paintEvent(QPaintEvent *) {
    if (m_background.isNull())
        m_background = ArtPixmap::load(m_backgroundPath, devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_background);
}

void ArtDialog::mousePressEvent(QMouseEvent *event) {
    m_pressed = true;
    // Holds the pointer's place within the window: a press at (520, 310) on a window at (500, 300)
    // stores (20, 10), and dragging to (600, 400) moves the window to (580, 390).
    m_offset = event->globalPos() - pos();
    QDialog::mousePressEvent(event);
}

void ArtDialog::mouseMoveEvent(QMouseEvent *event) {
    if (m_pressed)
        move(event->globalPos() - m_offset);
    QDialog::mouseMoveEvent(event);
}

void ArtDialog::mouseReleaseEvent(QMouseEvent *event) {
    m_pressed = false;
    QDialog::mouseReleaseEvent(event);
}
