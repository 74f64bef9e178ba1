#pragma once
// The studio's status line, as streaming tools show theirs: the output's frame rate and the
// whole program's CPU time per output frame, from the engine's own counters, once a second.
#include "engine/OutputCounters.h"

#include <QLabel>
#include <QTimer>

class StudioControl;

class OutputStatusLine : public QLabel {
    Q_OBJECT
public:
    static constexpr int kRefreshMs = 1000;

    explicit OutputStatusLine(StudioControl &session, QWidget *parent = nullptr);

    // Reads the counters and shows the rate since the previous reading (the timer's work).
    void refresh();

private:
    StudioControl &m_session;
    QTimer m_timer;
    OutputCounters m_previous;
};
