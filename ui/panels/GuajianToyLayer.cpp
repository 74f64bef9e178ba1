/*
 * Keeps up to one draggable handle per pendant kind on the preview and relays drop points to them.
 * A released handle emits the global pointer position; the layer maps it into the preview, clamps
 * it and sends it to every handle. These direct signal calls finish before the handle's own emit
 * returns, so it can store the point at once. An entry of the handle array must be null when its
 * handle is gone, since the other methods test it.
 */
#include "ui/panels/GuajianToyLayer.h"

#include "effects/PendantDefinitions.h"
#include "engine/StudioControl.h"
#include "ui/panels/GuajianLayerWidget.h"

#include <QWidget>

#include <cstdlib>
#include <string>

namespace {

// A missing key reads as 0, and so does text that does not start with a number.
int number(const PendantDefinitions::Definition &definition, const char *key) {
    const auto it = definition.find(key);
    return it == definition.end() ? 0 : std::atoi(it->second.c_str());
}

bool validKind(int kind) {
    return kind >= 0 && kind < PendantDefinitions::kPendantCount;
}

} // namespace

GuajianToyLayer::GuajianToyLayer(StudioControl &session, QWidget *preview)
    : QObject(preview), m_session(session), m_preview(preview),
      m_high(session.sources().output().high()) {
    setObjectName("pendantLayer");
}

GuajianLayerWidget *GuajianToyLayer::handle(int kind) const {
    return validKind(kind) ? m_pendantLayers[static_cast<std::size_t>(kind)] : nullptr;
}

void GuajianToyLayer::createGuajiaToy(int number) {
    if (!validKind(number))
        return;
    // A reference to the array entry, so the new handle is recorded there; an earlier handle of
    // the same kind is deleted first.
    GuajianLayerWidget *&slot = m_pendantLayers[static_cast<std::size_t>(number)];
    delete slot;
    const OutputGeometry out = m_session.sources().output();
    const PendantDefinitions::Definition definition =
        m_session.effects().pendantDefinition(number, out.high());
    slot = new GuajianLayerWidget(m_session, number, m_preview);
    // Without an offset a stored 500, 500 lands at 320, 240 (500 * 640 / 1000 and 500 * 480 /
    // 1000). The leading :: is needed because the parameter hides the function of that name.
    slot->move(GuajianLayerWidget::placeFor(number, out.high(), ::number(definition, "pos_x"),
                                            ::number(definition, "pos_y")));
    connect(slot, &GuajianLayerWidget::signalChangePos, this, &GuajianToyLayer::changeGuajianPos);
    connect(this, &GuajianToyLayer::signalTransmitPos, slot,
            &GuajianLayerWidget::getTransmittedPos);
    slot->show();
    slot->raise();
}

void GuajianToyLayer::deleteGuajianToy(QString name) {
    const int kind = PendantDefinitions::kindOf(name.toStdString());
    if (!validKind(kind))
        return;
    delete m_pendantLayers[static_cast<std::size_t>(kind)];
    m_pendantLayers[static_cast<std::size_t>(kind)] = nullptr;
}

void GuajianToyLayer::changeGuajianPos(QPoint guajian_layer_pos) {
    QPoint at = m_preview->mapFromGlobal(guajian_layer_pos);
    const int side = GuajianLayerWidget::kSide;
    if (at.x() <= 0)
        at.setX(0);
    // An x of 539 stays, while 560 becomes 590, because 560 + 100 reaches past 640.
    if (at.x() + side >= GuajianLayerWidget::kPreviewWidth)
        at.setX(GuajianLayerWidget::kPreviewWidth - side / 2);
    if (at.y() <= 0)
        at.setY(0);
    if (at.y() + side >= GuajianLayerWidget::kPreviewHeight)
        at.setY(GuajianLayerWidget::kPreviewHeight - side / 2);
    emit signalTransmitPos(at);
}

void GuajianToyLayer::updateGuajian() {
    const OutputGeometry out = m_session.sources().output();
    if (out.high() == m_high)
        return;
    // Updated before the loop: from here !m_high names the set being left and m_high the one being
    // entered.
    m_high = out.high();
    for (int kind = 0; kind < PendantDefinitions::kPendantCount; ++kind) {
        GuajianLayerWidget *handle = m_pendantLayers[static_cast<std::size_t>(kind)];
        if (handle == nullptr)
            continue;
        // The pendant keeps its place when the output changes size.
        const PendantDefinitions::Definition left =
            m_session.effects().pendantDefinition(kind, !m_high);
        const int posX = number(left, "pos_x");
        const int posY = number(left, "pos_y");
        m_session.effects().movePendant(kind, m_high, posX, posY);
        // The stored position is the same but the offset is the new set's: kind 0 sits 40 pixels
        // lower in the high set.
        handle->move(GuajianLayerWidget::placeFor(kind, m_high, posX, posY));
    }
}
