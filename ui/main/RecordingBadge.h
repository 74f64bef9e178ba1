#pragma once
// The running time of a recording, in a corner of the preview on a dark backing so that it stays
// readable over any picture and above the pendants: a red dot and "录制时间： hh : mm : ss".
// It shows while the session records and counts from the session's start time.
#include <QTimer>
#include <QWidget>

class StudioControl;

class RecordingBadge : public QWidget {
    Q_OBJECT
public:
    static constexpr QPoint kCornerOffset{12, 12};

    // `preview` is the widget showing the picture; the badge sits in its top-left corner.
    RecordingBadge(StudioControl &session, QWidget *preview);

    // "录制时间： 00 : 01 : 05" for 65 seconds.
    static QString text(qint64 seconds);
    QString currentText() const { return m_text; }

    QSize sizeHint() const override;

public slots:
    void recordingStarted();
    void recordingEnded();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void tick();

    StudioControl &m_session;
    QTimer m_timer;
    QString m_text;
};
