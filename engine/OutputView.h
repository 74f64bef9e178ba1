#pragma once
// The finished output picture as the photo flow reads it. OutputSink is the one real owner.
#include <QImage>

class OutputView {
public:
    virtual ~OutputView() = default;
    // The output picture last written, upright, at the size it was written.
    virtual QImage snapshot() const = 0;
};
