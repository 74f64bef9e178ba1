#include "ui/panels/GuajianLayerWidget.h"

#include "effects/PendantDefinitions.h"
#include "engine/StudioControl.h"

#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>

#include <string>

namespace {

constexpr int kIdleAlpha = 1;
constexpr int kHoverAlpha = 50;
// The top band of the preview holds the large output's letterbox bar: handles stay below it.
constexpr int kHighTop = 60;
constexpr int kHighBottom = 420;

// Per kind: where the handle sits relative to the stored position (preview pixels), and what a
// drop point is corrected by (thousandths), for the base set and the high set.
struct KindPlacement {
    QPoint offset[2];
    QPoint dropCorrection[2];
};
const KindPlacement kPlacements[PendantDefinitions::kPendantCount] = {
    {{{0, 0}, {0, 40}}, {{90, 90}, {100, 150}}},      // dianguanzhu
    {{{0, 0}, {0, 50}}, {{100, 120}, {120, 200}}},    // peibanni
    {{{0, 20}, {0, 50}}, {{100, 160}, {120, 200}}},   // baobao
    {{{10, 20}, {0, 50}}, {{120, 150}, {120, 200}}},  // tuhao
    {{{10, 10}, {20, 70}}, {{120, 150}, {120, 200}}}, // shouhu
    {{{0, 30}, {0, 100}}, {{100, 150}, {120, 200}}},  // wozuimei
};

const KindPlacement &placement(int kind) {
    return kPlacements[kind >= 0 && kind < PendantDefinitions::kPendantCount ? kind : 0];
}

} // namespace

GuajianLayerWidget::GuajianLayerWidget(StudioControl &session, int kind, QWidget *preview)
    : QLabel(preview), m_session(session), m_kind(kind) {
    setObjectName(QString("pendantHandle%1").arg(kind));
    setFixedSize(kSide, kSide);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::SizeAllCursor);
}

QPoint GuajianLayerWidget::placeFor(int kind, bool high, int posX, int posY) {
    const QPoint offset = placement(kind).offset[high ? 1 : 0];
    return QPoint(posX * kPreviewWidth / 1000 + offset.x(),
                  posY * kPreviewHeight / 1000 + offset.y());
}

void GuajianLayerWidget::getTransmittedPos(QPoint lefttop_pos) {
    m_dropPoint = lefttop_pos;
}

void GuajianLayerWidget::paintEvent(QPaintEvent *) {
    // The preview under the handle changes with every frame, so the handle is painted with every
    // frame: its antialiased, graded disc is drawn once for each look and then only copied.
    const qreal ratio = devicePixelRatioF();
    if (m_look.isNull() || m_lookAlpha != m_alpha || m_look.devicePixelRatioF() != ratio) {
        m_look = QImage((QSizeF(size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
        m_look.setDevicePixelRatio(ratio);
        m_look.fill(Qt::transparent);
        QPainter look(&m_look);
        look.setRenderHint(QPainter::Antialiasing);
        QLinearGradient fill(0, 0, 0, height());
        fill.setColorAt(0, QColor(255, 255, 255, m_alpha / 2));
        fill.setColorAt(1, QColor(255, 255, 255, m_alpha));
        look.setPen(Qt::NoPen);
        look.setBrush(fill);
        look.drawRoundedRect(rect(), kSide, kSide);
        m_lookAlpha = m_alpha;
    }
    QPainter painter(this);
    painter.drawImage(0, 0, m_look);
}

void GuajianLayerWidget::enterEvent(QEvent *) {
    m_alpha = kHoverAlpha;
    update();
}

void GuajianLayerWidget::leaveEvent(QEvent *) {
    m_alpha = kIdleAlpha;
    update();
}

void GuajianLayerWidget::mousePressEvent(QMouseEvent *event) {
    m_dragging = true;
    m_pressOffset = event->globalPos() - pos();
}

void GuajianLayerWidget::mouseMoveEvent(QMouseEvent *event) {
    if (!m_dragging)
        return;
    QPoint to = event->globalPos() - m_pressOffset;
    if (to.x() + kSide >= kPreviewWidth)
        to.setX(kPreviewWidth - kSide);
    else if (to.x() <= 0)
        to.setX(0);
    const bool high = m_session.sources().output().high();
    const int top = high ? kHighTop : 0;
    const int bottom = high ? kHighBottom : kPreviewHeight;
    if (to.y() + kSide >= bottom)
        to.setY(bottom - kSide);
    else if (to.y() <= top)
        to.setY(top);
    move(to);
}

void GuajianLayerWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (!m_dragging)
        return;
    // The layer maps the pointer into the preview and hands the drop point to every handle.
    emit signalChangePos(event->globalPos());
    const bool high = m_session.sources().output().high();
    const QPoint correction = placement(m_kind).dropCorrection[high ? 1 : 0];
    const int posX = m_dropPoint.x() * 1000 / kPreviewWidth - correction.x();
    const int posY = m_dropPoint.y() * 1000 / kPreviewHeight - correction.y();
    m_session.effects().movePendant(m_kind, high, posX, posY);
    m_dragging = false;
}
