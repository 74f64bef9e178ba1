#include "ui/main/OutputStatusLine.h"

#include "engine/StudioControl.h"

namespace {
// The quiet look of the signature in the other corner of the footer.
const char kStyle[] = "QLabel{color:#b3a8c8; font-size:11px; background:transparent;}";
} // namespace

OutputStatusLine::OutputStatusLine(StudioControl &session, QWidget *parent)
    : QLabel(parent), m_session(session) {
    setObjectName(QStringLiteral("outputStatusLine"));
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setStyleSheet(QLatin1String(kStyle));
    m_previous = m_session.outputCounters();
    m_timer.setInterval(kRefreshMs);
    connect(&m_timer, &QTimer::timeout, this, &OutputStatusLine::refresh);
    m_timer.start();
    setText(tr("%1 fps").arg(0));
}

void OutputStatusLine::refresh() {
    const OutputCounters now = m_session.outputCounters();
    const OutputCounters::Rate rate = now.rateSince(m_previous);
    m_previous = now;
    if (rate.framesPerSecond <= 0.0) {
        setText(tr("%1 fps").arg(0));
        return;
    }
    setText(tr("%1 fps · %2 ms CPU/帧")
                .arg(qRound(rate.framesPerSecond))
                .arg(rate.cpuMsPerFrame, 0, 'f', 1));
}
