/*
 * Shows the filter catalogue a page at a time in one fixed set of tiles that are refilled, not
 * rebuilt, when the page changes. The arrow buttons send a word through a signal mapper to
 * showFilter, which works out the page, refills the tiles and ends with markFromEngine. The
 * engine's list of filters decides which tile is marked, so the mark survives paging away and
 * back.
 */
#include "ui/panels/ZnlvjingWidget.h"

#include "effects/EffectCatalogues.h"
#include "engine/StudioControl.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/panels/ItemWidget.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalMapper>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 320;
constexpr int kColumns = 3;
constexpr int kPerPage = EffectCatalogues::kFiltersPerPage;
// Picture, gap and caption; two rows fit under the sliders in the right column.
constexpr int kTileHeight = 106;
constexpr QSize kPageButton(30, 16);
constexpr int kHeaderSpacing = 2;
constexpr int kHeaderMargin = 12;

// Hover and pressed get the same picture as the resting button.
QString look(const char *image) {
    const QString url = QString("border-image: url(%1);").arg(image);
    return QString("QPushButton{%1}QPushButton:hover{%1}QPushButton:pressed{%1}").arg(url);
}

} // namespace

ZnlvjingWidget::ZnlvjingWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName("filterGrid");
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedWidth(kWidth);
    // Rounds up, so a part-filled last page counts: 13 filters at 6 a page would give (13 + 5) / 6
    // = 3.
    m_pageCount = (EffectCatalogues::kFilterCount + kPerPage - 1) / kPerPage;

    auto *header = new QHBoxLayout;
    header->setSpacing(kHeaderSpacing);
    header->setContentsMargins(kHeaderMargin, 0, kHeaderMargin, 0);
    auto *title = new QLabel(this);
    title->setPixmap(ArtPixmap::load(res::beauty::kFilterHeader, devicePixelRatioF()));
    header->addWidget(title, 0, Qt::AlignVCenter);
    header->addStretch();
    m_previous = new QPushButton(this);
    m_previous->setObjectName("filterPrevious");
    m_next = new QPushButton(this);
    m_next->setObjectName("filterNext");
    for (QPushButton *button : {m_previous, m_next}) {
        button->setFixedSize(kPageButton);
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
        header->addWidget(button);
    }
    m_previous->setAccessibleName(tr("上一页"));
    m_next->setAccessibleName(tr("下一页"));
    // clicked carries no page word, so the mapper adds one; the words must be ones showFilter
    // knows.
    auto *mapper = new QSignalMapper(this);
    mapper->setMapping(m_previous, QStringLiteral("previous"));
    mapper->setMapping(m_next, QStringLiteral("next"));
    connect(m_previous, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    connect(m_next, &QPushButton::clicked, mapper, qOverload<>(&QSignalMapper::map));
    connect(mapper, &QSignalMapper::mappedString, this, &ZnlvjingWidget::showFilter);

    auto *grid = new QGridLayout;
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < kPerPage; ++i) {
        // The catalogue has to fill the first page, since every tile is built from an entry.
        const FilterCatalogueEntry *entry = EffectCatalogues::filterAt(i);
        auto *tile = new ItemWidget(session, entry->tilePicture, res::beauty::kFilterFrame,
                                    QString::fromUtf8(entry->caption), this);
        tile->setObjectName(QString("filterTile%1").arg(i));
        tile->setFixedHeight(kTileHeight);
        grid->addWidget(tile, i / kColumns, i % kColumns);
        m_choice.add(tile);
    }

    // No gap of the style between the header and the tiles: with one, the second row of
    // captions reached past the page onto the divider below it.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(header);
    layout->addLayout(grid);
    setButtonLooks();
    markFromEngine();
}

// Takes a word or a page number counted from 1. At either end "previous" and "next" keep the page,
// and the tiles are simply filled again.
void ZnlvjingWidget::showFilter(QString text) {
    int page = m_page;
    if (text == "first") {
        page = 1;
    } else if (text == "previous") {
        if (page > 1)
            --page;
    } else if (text == "next") {
        if (page < m_pageCount)
            ++page;
    } else if (text == "last") {
        page = m_pageCount;
    } else {
        bool ok = false;
        const int number = text.toInt(&ok);
        // A page that does not exist is not shown (it would have no tiles to fill).
        if (!ok || number < 1 || number > m_pageCount)
            return;
        page = number;
    }
    m_page = page;
    setButtonLooks();
    for (int i = 0; i < kPerPage; ++i) {
        // Entries count from 0, pages from 1: with 6 tiles, page 2 would start at entry 6. Where
        // there is no entry, the tile is hidden and keeps its old content.
        const FilterCatalogueEntry *entry = EffectCatalogues::filterAt((m_page - 1) * kPerPage + i);
        ItemWidget *tile = m_choice.tile(i);
        if (entry != nullptr) {
            tile->setItem(entry->tilePicture, QString::fromUtf8(entry->caption));
            tile->setEffectKey(entry->caption);
        }
        tile->setVisible(entry != nullptr);
    }
    // The tiles now stand for other filters, so the old mark has to be worked out anew.
    markFromEngine();
}

// A tile is marked when the engine's filter is its filter, by catalogue name or by the name a
// click sets (they differ for one filter).
void ZnlvjingWidget::markFromEngine() {
    // Only the first filter in the list counts. If it is on another page, or the list is empty,
    // inForce stays -1 and no tile is marked.
    const std::vector<std::string> filters = m_session.effects().filters();
    int inForce = -1;
    for (int i = 0; i < kPerPage; ++i) {
        const FilterCatalogueEntry *entry = EffectCatalogues::filterAt((m_page - 1) * kPerPage + i);
        if (entry != nullptr && !filters.empty() &&
            (filters.front() == entry->catalogueName || filters.front() == entry->nameOnClick))
            inForce = i;
    }
    m_choice.setSelected(inForce);
}

// At the first and last page the arrow only turns grey; it stays clickable, and showFilter keeps
// the page within bounds.
void ZnlvjingWidget::setButtonLooks() {
    m_previous->setStyleSheet(
        look(m_page > 1 ? res::beauty::kPrevious : res::beauty::kPreviousGrey));
    m_next->setStyleSheet(look(m_page < m_pageCount ? res::beauty::kNext : res::beauty::kNextGrey));
}
