#pragma once
// The pendant handles over the preview. The studio window makes one for its preview widget and
// wires the pendant page to it; the handles are children of the preview, so everything else on
// the preview keeps its mouse.
//
// updateGuajian() is called on every change of the output size. It acts only when the size
// moves the pendants to the other definition set: then every active pendant takes the
// position it had in the set it leaves, so a dragged pendant stays where the user put it.
#include <QObject>
#include <QPoint>

#include <array>

class GuajianLayerWidget;
class QWidget;
class StudioControl;

class GuajianToyLayer : public QObject {
    Q_OBJECT
public:
    // preview: the widget showing the 640 x 480 picture; the layer belongs to it.
    GuajianToyLayer(StudioControl &session, QWidget *preview);

    GuajianLayerWidget *handle(int kind) const;

signals:
    void signalTransmitPos(QPoint pos);

public slots:
    void createGuajiaToy(int number);
    void deleteGuajianToy(QString name);
    void changeGuajianPos(QPoint guajian_layer_pos);
    void updateGuajian();

private:
    StudioControl &m_session;
    QWidget *m_preview;
    std::array<GuajianLayerWidget *, 6> m_pendantLayers{};
    bool m_high = false;
};
