#pragma once
// A small mark for the title bar that says where other programs find our picture as a camera:
// the v4l2loopback device, the PipeWire node, both, or neither. Its tool tip (also shown on a
// click) names each output, and when there is none says how to get one.
#include <QString>
#include <QWidget>

#include <cstdint>

// What the engine's camera outputs report; empty fields are outputs that do not run.
struct VirtualCameraState {
    QString loopbackDevice; // "/dev/video9"
    QString pipeWireNode;   // the node's name as readers list it
    std::uint32_t pipeWireNodeId = 0;

    bool anyLive() const { return !loopbackDevice.isEmpty() || !pipeWireNode.isEmpty(); }
    bool operator==(const VirtualCameraState &other) const {
        return loopbackDevice == other.loopbackDevice && pipeWireNode == other.pipeWireNode &&
               pipeWireNodeId == other.pipeWireNodeId;
    }
};

class VirtualCameraIndicator : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 20;

    explicit VirtualCameraIndicator(QWidget *parent = nullptr);

    void setState(const VirtualCameraState &state);
    VirtualCameraState state() const { return m_state; }
    // The words drawn in the bar and the longer explanation of the tool tip.
    QString label() const;
    QString explanation() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    QFont labelFont() const;

    VirtualCameraState m_state;
};
