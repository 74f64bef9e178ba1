#include "ui/main/RecordingBadge.h"

#include "engine/StudioControl.h"

#include <QDateTime>
#include <QPainter>

namespace {
constexpr int kTickMs = 250; // the seconds change on time, not up to a second late
constexpr int kHeight = 26;
constexpr int kDotDiameter = 10;
constexpr int kPadding = 10;
constexpr int kDotGap = 8;
constexpr qreal kCornerRadius = 13.0;
const QColor kBacking(20, 16, 32, 180);
const QColor kDot(255, 59, 48);
const QColor kTextColour(Qt::white);

QFont badgeFont() {
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(13);
    return font;
}
} // namespace

RecordingBadge::RecordingBadge(StudioControl &session, QWidget *preview)
    : QWidget(preview), m_session(session), m_text(text(0)) {
    setObjectName(QStringLiteral("recordingBadge"));
    // The badge only informs: clicks reach the preview and the pendants below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFont(badgeFont());
    resize(sizeHint());
    move(kCornerOffset);
    hide();
    m_timer.setInterval(kTickMs);
    connect(&m_timer, &QTimer::timeout, this, &RecordingBadge::tick);
    connect(&m_session, &StudioControl::recordingStarted, this, &RecordingBadge::recordingStarted);
    connect(&m_session, &StudioControl::recordingEnded, this, &RecordingBadge::recordingEnded);
}

QString RecordingBadge::text(qint64 seconds) {
    seconds = qMax<qint64>(0, seconds);
    return tr("录制时间： %1 : %2 : %3")
        .arg(seconds / 3600, 2, 10, QLatin1Char('0'))
        .arg((seconds % 3600) / 60, 2, 10, QLatin1Char('0'))
        .arg(seconds % 60, 2, 10, QLatin1Char('0'));
}

QSize RecordingBadge::sizeHint() const {
    // Wide enough for the longest time it shows, so it never changes size while counting.
    const int textWidth = fontMetrics().horizontalAdvance(text(99 * 3600 + 59 * 60 + 59));
    return QSize(kPadding + kDotDiameter + kDotGap + textWidth + kPadding + 2, kHeight);
}

void RecordingBadge::recordingStarted() {
    tick();
    m_timer.start();
    show();
    // Above the pendant handles, which are created later than the badge.
    raise();
}

void RecordingBadge::recordingEnded() {
    m_timer.stop();
    hide();
}

void RecordingBadge::tick() {
    if (!m_session.recorder().recording() && m_timer.isActive()) {
        recordingEnded();
        return;
    }
    const QString now =
        text(m_session.recorder().recordStart().secsTo(QDateTime::currentDateTime()));
    if (now == m_text)
        return;
    m_text = now;
    update();
}

void RecordingBadge::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(kBacking);
    painter.drawRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setBrush(kDot);
    painter.drawEllipse(
        QRectF(kPadding, (height() - kDotDiameter) / 2.0, kDotDiameter, kDotDiameter));
    painter.setPen(kTextColour);
    const int textLeft = kPadding + kDotDiameter + kDotGap;
    painter.drawText(QRect(textLeft, 0, width() - textLeft, height()),
                     Qt::AlignLeft | Qt::AlignVCenter, m_text);
}
