#include "ui/main/VirtualCameraIndicator.h"

#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace {
// The studio's palette (ui/style/studio.qss): grey text on the night band, and a green that
// reads as "on air" beside the purple and pink art.
const QColor kLiveDot(0x36, 0xd3, 0x99);
const QColor kOffDot(0x8e, 0x8e, 0x8e);
const QColor kLiveText(0xff, 0xff, 0xff);
const QColor kOffText(0x8e, 0x8e, 0x8e);
const QColor kPill(255, 255, 255, 26);
constexpr int kDot = 8;
constexpr int kPadding = 8;
constexpr int kGap = 6;

const char *const kModprobeLine =
    "sudo modprobe v4l2loopback exclusive_caps=1 card_label=\"Vantorelle直播伴侣\"";
} // namespace

VirtualCameraIndicator::VirtualCameraIndicator(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("virtualCameraIndicator"));
    setAttribute(Qt::WA_TranslucentBackground);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(kHeight);
    setToolTip(explanation());
}

void VirtualCameraIndicator::setState(const VirtualCameraState &state) {
    if (state == m_state)
        return;
    m_state = state;
    setToolTip(explanation());
    updateGeometry();
    update();
}

QString VirtualCameraIndicator::label() const {
    QStringList outputs;
    if (!m_state.loopbackDevice.isEmpty())
        outputs << m_state.loopbackDevice;
    if (!m_state.pipeWireNode.isEmpty())
        outputs << QStringLiteral("PipeWire");
    if (outputs.isEmpty())
        return tr("虚拟摄像头未开启");
    return tr("虚拟摄像头：%1").arg(outputs.join(QStringLiteral(" · ")));
}

QString VirtualCameraIndicator::explanation() const {
    QStringList lines;
    if (!m_state.loopbackDevice.isEmpty())
        lines << tr("v4l2loopback 设备 %1 正在输出画面。").arg(m_state.loopbackDevice);
    if (!m_state.pipeWireNode.isEmpty()) {
        const QString id =
            m_state.pipeWireNodeId != 0 ? tr("（节点 %1）").arg(m_state.pipeWireNodeId) : QString();
        lines << tr("PipeWire 摄像头“%1”%2正在输出画面。").arg(m_state.pipeWireNode, id);
    }
    if (!lines.isEmpty()) {
        lines << tr("在直播或通话程序的摄像头列表中选择“Vantorelle直播伴侣”。");
        return lines.join(QLatin1Char('\n'));
    }
    return tr("没有可用的虚拟摄像头，其他程序还看不到这里的画面。\n"
              "加载 v4l2loopback 模块后重新启动本程序：\n%1\n"
              "或在运行 PipeWire 的桌面上使用 PipeWire 摄像头（浏览器、OBS Studio "
              "可直接选用）。")
        .arg(QString::fromUtf8(kModprobeLine));
}

QFont VirtualCameraIndicator::labelFont() const {
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    return font;
}

QSize VirtualCameraIndicator::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    return QSize(kPadding + kDot + kGap + metrics.horizontalAdvance(label()) + kPadding, kHeight);
}

void VirtualCameraIndicator::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF pill = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kPill);
    painter.drawRoundedRect(pill, pill.height() / 2, pill.height() / 2);

    const bool live = m_state.anyLive();
    const QRectF dot(kPadding, (height() - kDot) / 2.0, kDot, kDot);
    if (live) {
        painter.setBrush(kLiveDot);
        painter.drawEllipse(dot);
    } else {
        // An empty ring: nothing is sent.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(kOffDot, 1.5));
        painter.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
    }
    painter.setPen(live ? kLiveText : kOffText);
    painter.setFont(labelFont());
    const QRect text(kPadding + kDot + kGap, 0, width() - kPadding - kDot - kGap, height());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, label());
}

void VirtualCameraIndicator::mouseReleaseEvent(QMouseEvent *event) {
    // The how-to should not depend on hovering long enough. Shown on release: the tool tip
    // closes itself on every press and release.
    if (event->button() == Qt::LeftButton)
        QToolTip::showText(mapToGlobal(QPoint(0, height())), explanation(), this);
}
