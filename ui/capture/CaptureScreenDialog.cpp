/*
 * Shows the red frame and turns mouse drags into moves and resizes of it. Each change of geometry
 * goes to the grab thread, so the picture follows the frame, and drags are also sent to the tool
 * bar. Frames come back from the thread through a queued signal and are kept as the last picture.
 * The thread starts with the frame's show and must be stopped before the frame goes. A mask
 * decides which parts of the window exist on screen, depending on the compositor and on the area
 * kept clear.
 */
#include "ui/capture/CaptureScreenDialog.h"

#include "ui/capture/CapScreenToolWidget.h"
#include "ui/capture/CaptureScreenThread.h"
#include "ui/capture/ScreenGrabber.h"

#include <QBitmap>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kHandle = 7;
constexpr int kLineInset = 3;
constexpr int kLineWidth = 2;
} // namespace

CaptureScreenDialog::CaptureScreenDialog(StudioControl &session) {
    setObjectName(QStringLiteral("regionFrame"));
    setAttribute(Qt::WA_QuitOnClose, false);
    // Without tracking, moves arrive just while a button is held, and the zone under the cursor
    // would not be known at the press.
    setMouseTracking(true);
    m_thread = new CaptureScreenThread(session);
    // Direct, so the thread object has the new rectangle, stored under its lock, before the emit
    // returns.
    connect(this, &CaptureScreenDialog::transferGeometryToThread, m_thread,
            &CaptureScreenThread::getWindowGeometry, Qt::DirectConnection);
    // Queued, because the signal is sent on the grab thread while widgets may be touched on the
    // GUI thread alone.
    connect(m_thread, &CaptureScreenThread::sendPixmap, this,
            &CaptureScreenDialog::captureScreenFromThread, Qt::QueuedConnection);
    setAutoFillBackground(true);
    setAttribute(Qt::WA_TranslucentBackground, true);
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // Without a compositor a translucent window is opaque black: only the border may show.
    m_masked = !ScreenGrabber::compositorRunning();
    reportGeometry();
}

CaptureScreenDialog::~CaptureScreenDialog() {
    // The thread has no parent, so it is owned here; the loop must end before its object is
    // deleted.
    m_thread->stopGrabbing();
    delete m_thread;
}

void CaptureScreenDialog::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    // Grabbing starts where the frame is shown, never at a place it had before.
    reportGeometry();
    m_thread->startGrabbing();
}

void CaptureScreenDialog::moveWithToolwidget(int x, int y) {
    // The tool bar sits a small gap below the frame; dragging it keeps that gap.
    move(x, y - CapScreenToolWidget::kGap - height());
}

void CaptureScreenDialog::captureScreenFromThread(const QImage &picture) {
    m_lastFrame = picture;
    update();
}

void CaptureScreenDialog::destroyCapscreendialog() {
    m_thread->stopGrabbing();
    close();
}

void CaptureScreenDialog::followActualPlace(const QPoint &actual) {
    // The inside's corner, not pos(): that one counts the frame a window manager may draw.
    const QPoint correction = actual - geometry().topLeft();
    if (correction == m_placeCorrection)
        return;
    m_placeCorrection = correction;
    reportGeometry();
}

void CaptureScreenDialog::reportGeometry() {
    const QRect area = grabbedArea();
    emit transferGeometryToThread(area.x(), area.y(), area.width(), area.height());
}

void CaptureScreenDialog::paintFrame(QPainter &painter) const {
    // Three handles and two equal gaps make up each side. Width 641 gives hx 310 and handles at 0,
    // 317 and 634, the last ending on column 640. An even width loses half a pixel per gap, so at
    // 640 the handles end one column short of the edge.
    const int hx = (width() - 1 - 20) / 2;
    const int hy = (height() - 1 - 20) / 2;
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::red);
    const QPoint squares[] = {
        {0, 0},           {hx + 7, 0},           {2 * hx + 14, 0},           {0, hy + 7},
        {0, 2 * hy + 14}, {hx + 7, 2 * hy + 14}, {2 * hx + 14, 2 * hy + 14}, {2 * hx + 14, hy + 7}};
    for (const QPoint &corner : squares)
        painter.drawRect(QRect(corner, QSize(kHandle, kHandle)));
    painter.setPen(QPen(Qt::red, kLineWidth, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    const int far = 2 * hx + 14 + kLineInset;
    const int low = 2 * hy + 14 + kLineInset;
    painter.drawLine(7, kLineInset, hx + 7, kLineInset);
    painter.drawLine(hx + 14, kLineInset, 2 * hx + 14, kLineInset);
    painter.drawLine(kLineInset, 7, kLineInset, hy + 7);
    painter.drawLine(kLineInset, hy + 14, kLineInset, 2 * hy + 14);
    painter.drawLine(7, low, hx + 7, low);
    painter.drawLine(hx + 14, low, 2 * hx + 14, low);
    painter.drawLine(far, 7, far, hy + 7);
    painter.drawLine(far, hy + 14, far, 2 * hy + 14);
}

void CaptureScreenDialog::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // Source mode replaces the pixels; blending a transparent colour over them would change
    // nothing.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    paintFrame(painter);
    reportGeometry();
}

void CaptureScreenDialog::keepClear(const QRect &screenArea) {
    // Stored relative to the frame, so the cleared part travels with it until the next call. An
    // area that misses the frame gives an empty rectangle, which lifts the exclusion.
    const QRect local = screenArea.translated(-grabbedArea().topLeft()).intersected(rect());
    if (local == m_keptClear)
        return;
    m_keptClear = local;
    updateMask();
}

void CaptureScreenDialog::updateMask() {
    // With a compositor and nothing to keep clear, the whole window takes clicks, its transparent
    // inside included.
    if (!m_masked && m_keptClear.isEmpty()) {
        clearMask();
        return;
    }
    QRegion shape(rect());
    if (m_masked) {
        QImage border(size(), QImage::Format_ARGB32_Premultiplied);
        border.fill(Qt::transparent);
        {
            // The inner block ends the painter before the image is read. The border depends on the
            // size, so resizeEvent() has to build the mask anew.
            QPainter painter(&border);
            paintFrame(painter);
        }
        shape = QRegion(QBitmap::fromImage(border.createAlphaMask()));
    }
    setMask(shape.subtracted(m_keptClear));
}

void CaptureScreenDialog::resizeEvent(QResizeEvent *event) {
    QDialog::resizeEvent(event);
    updateMask();
    reportGeometry();
    emit landed();
}

void CaptureScreenDialog::moveEvent(QMoveEvent *event) {
    QDialog::moveEvent(event);
    reportGeometry();
    emit landed();
}

void CaptureScreenDialog::mousePressEvent(QMouseEvent *event) {
    m_pressed = true;
    // Just a move needs the grip offset; a resize places the edge at the cursor itself.
    if (m_zone == FrameZone::Inside) {
        m_offsetX = event->globalPos().x() - x();
        m_offsetY = event->globalPos().y() - y();
    }
}

void CaptureScreenDialog::mouseMoveEvent(QMouseEvent *event) {
    const QPoint cursor = event->globalPos();
    // The zone is settled while no button is down and stays fixed during a drag, so a fast cursor
    // that leaves the edge does not turn a resize into a move.
    if (!m_pressed) {
        m_zone = FrameZones::zoneAt(grabbedArea(), cursor, m_margin);
        setCursor(FrameZones::cursorFor(m_zone));
        return;
    }
    if (m_zone == FrameZone::Inside)
        move(cursor.x() - m_offsetX, cursor.y() - m_offsetY);
    else
        setGeometry(FrameZones::resized(geometry(), m_zone, cursor));
    const QRect area = geometry();
    emit transferNewGeometryToToolwidget(area.x(), area.y(), area.width(), area.height());
}

void CaptureScreenDialog::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = false;
}

void CaptureScreenDialog::keyPressEvent(QKeyEvent *event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
