/*
 * Keeps the engine's pendants, the marks on the tiles and the slot buttons in step. A clicked tile
 * has already marked itself and asked the engine for its pendant when its number arrives at
 * judgeGJNumber, which then fills a slot, removes the pendant or undoes the click. Removal by tile
 * or by slot ends in DelDeco. m_active holds the names in slot order and m_count its length, so
 * both must change together.
 */
#include "ui/panels/GuajianWidget.h"

#include "effects/EffectCatalogues.h"
#include "effects/PendantDefinitions.h"
#include "engine/StudioControl.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/panels/ItemWidget.h"
#include "ui/widgets/message_widget.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 380;
constexpr QPoint kTilePlaces[] = {{20, 30},  {120, 30},  {220, 30},
                                  {20, 150}, {120, 150}, {220, 150}};
constexpr QSize kTileSize(100, 120);
constexpr QPoint kHeaderPlace(20, 290);
constexpr QPoint kSlotPlaces[] = {{20, 310}, {113, 310}, {206, 310}};
constexpr QSize kSlotSize(83, 46);
// The 3 is part of the text and has to follow kLimit. The macro only marks the string for
// translation; tr() looks it up when the message is shown.
const char kLimitMessage[] = QT_TRANSLATE_NOOP("GuajianWidget", "最多显示3种挂件!");

QString slotStyle() {
    return QString("QPushButton{border-image: url(%1);}QPushButton:hover{border-image: url(%2);}"
                   "QPushButton:pressed{border-image: url(%2);}"
                   "QPushButton{font-family: Microsoft YaHei; font-size: 12px; color: #6f6585; "
                   "padding-right: 12px;}")
        .arg(res::pendants::kSlot, res::pendants::kSlotHover);
}

// Returns only after the box is closed, as a MessageShower must.
void showStudioMessage(const QString &text, QWidget *parent) {
    message_widget box(text, parent);
    box.exec();
}

} // namespace

GuajianWidget::GuajianWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_showMessage(showStudioMessage) {
    setObjectName("pendantPage");
    setFixedSize(kWidth, kHeight);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);

    // The kind is also the index into kTilePlaces, which has six entries, so the catalogue's count
    // must not exceed that.
    for (int kind = 0; kind < EffectCatalogues::kPendantCount; ++kind) {
        const PendantCatalogueEntry *entry = EffectCatalogues::pendantAt(kind);
        auto *tile = new ItemWidget(session, entry->tilePicture, res::pendants::kTileFrame,
                                    QString::fromUtf8(entry->caption), this);
        tile->setObjectName(QString("pendantTile%1").arg(kind));
        // This number is what signalNumber sends and what unmark compares, so it must equal the
        // tile's index in m_tiles.
        tile->setNumber(kind);
        tile->setGeometry(QRect(kTilePlaces[kind], kTileSize));
        connect(tile, &ItemWidget::signalNumber, this, &GuajianWidget::judgeGJNumber);
        connect(this, &GuajianWidget::signalRecover, tile, &ItemWidget::unmark);
        m_tiles.push_back(tile);
    }

    auto *header = new QLabel(this);
    const QPixmap headerPicture = ArtPixmap::load(res::pendants::kHeader, devicePixelRatioF());
    header->setPixmap(headerPicture);
    header->setGeometry(QRect(kHeaderPlace, ArtPixmap::logicalSize(res::pendants::kHeader)));

    auto *mapper = new QSignalMapper(this);
    // kSlotPlaces has three entries, so a larger kLimit needs more places.
    for (int i = 0; i < kLimit; ++i) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString("pendantSlot%1").arg(i + 1));
        button->setGeometry(QRect(kSlotPlaces[i], kSlotSize));
        button->setStyleSheet(slotStyle());
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        button->setAccessibleDescription(tr("移除这个挂件"));
        button->hide();
        // Mapped from 1 because DelDeco takes a 1-based slot: the first button sends 1, which is
        // entry 0 of m_active.
        mapper->setMapping(button, i + 1);
        connect(button, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
        m_slots[static_cast<std::size_t>(i)] = button;
    }
    connect(mapper, &QSignalMapper::mappedInt, this, &GuajianWidget::DelDeco);
}

void GuajianWidget::judgeGJNumber(int number) {
    const QString name = QString::fromStdString(PendantDefinitions::pendantName(number));
    if (name.isEmpty())
        return;
    const int place = m_active.indexOf(name);
    if (place >= 0) {
        // A second click on an active pendant's tile takes it away.
        removePendant(name);
        DelDeco(place + 1);
        return;
    }
    if (m_count < kLimit) {
        fillSlot(number);
        if (m_announce)
            emit signalGuajianToyNumber(number);
        return;
    }
    // The list is full, but the tile has already marked itself and shown its pendant. Both are
    // undone before the message, which blocks until the user closes it.
    emit signalRecover(number);
    removePendant(name);
    m_showMessage(tr(kLimitMessage), this);
    // DelDeco, the only place that frees a slot, sets this back to true.
    m_announce = false;
}

// Pendants already listed are skipped, so a repeated call adds nothing twice.
void GuajianWidget::showPendantsOnAir() {
    for (const int kind : m_session.effects().pendantsOnAir()) {
        const QString name = QString::fromStdString(PendantDefinitions::pendantName(kind));
        if (name.isEmpty() || m_active.contains(name) || m_count >= kLimit)
            continue;
        // Only marks the tile; activate() would ask the engine to show the pendant again and send
        // the number to judgeGJNumber.
        m_tiles[static_cast<std::size_t>(kind)]->setSelected(true);
        fillSlot(kind);
        emit signalGuajianToyNumber(kind);
    }
}

// Callers check m_count < kLimit first, because m_count is used as the index of the first free
// slot: with two pendants active it is 2, the third button.
void GuajianWidget::fillSlot(int kind) {
    QPushButton *button = m_slots[static_cast<std::size_t>(m_count)];
    button->setText(QCoreApplication::translate("EffectCatalogues",
                                                EffectCatalogues::pendantAt(kind)->caption));
    button->show();
    m_active.append(QString::fromStdString(PendantDefinitions::pendantName(kind)));
    ++m_count;
}

void GuajianWidget::DelDeco(int i) {
    if (i < 1 || i > m_active.size())
        return;
    // A copy, since the entry is removed from m_active further down while the name is still needed
    // before that for the signals and the engine.
    const QString name = m_active.at(i - 1);
    const int kind = PendantDefinitions::kindOf(name.toStdString());
    emit signalDeleteGuajianLayer(name);
    emit signalRecover(kind);
    removePendant(name);
    // The old count bounds the shift. Removing slot 1 of three copies the second caption to the
    // first button and the third to the second, then hides the third and leaves a count of 2.
    const int before = m_count;
    m_active.removeAt(i - 1);
    // The captions after the removed slot move up by one; the last shown slot is hidden.
    for (int s = i; s < before; ++s)
        m_slots[static_cast<std::size_t>(s - 1)]->setText(
            m_slots[static_cast<std::size_t>(s)]->text());
    m_slots[static_cast<std::size_t>(before - 1)]->hide();
    --m_count;
    m_announce = true;
}

// Touches the engine only; the list, the slots and the tile's mark are left to the caller.
void GuajianWidget::removePendant(const QString &name) {
    m_session.effects().hidePendant(PendantDefinitions::kindOf(name.toStdString()));
}
