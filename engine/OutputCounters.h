#pragma once
// The engine's running totals behind the studio's status line: output frames published since
// start and the process's CPU time, each read with the steady clock's time. Two readings a
// moment apart give the frame rate and the CPU each frame cost.
#include <QtGlobal>

struct OutputCounters {
    quint64 frames = 0; // frames the loops have published into the output
    qint64 cpuNs = 0;   // CPU time of the whole process (all threads)
    qint64 wallNs = 0;  // steady clock

    struct Rate {
        double framesPerSecond = 0.0;
        // CPU of the whole process between the readings, shared out over their frames; 0 when
        // no frame was published (then there is nothing to share it over).
        double cpuMsPerFrame = 0.0;
    };
    // The rate from an earlier reading to this one; zero when no time has passed or the totals
    // went back (a reading of another run).
    Rate rateSince(const OutputCounters &earlier) const;
};
