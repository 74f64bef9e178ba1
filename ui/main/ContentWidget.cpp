/*
 * Builds the fixed-size middle of the studio: a left column with preview and tool bar, a gap, the
 * right column of effect pages, and a second gap. The constructor makes the pages first, hands
 * them to the right column, and wires them to the preview and the bar once both columns exist.
 * From then on signals carry the work between pages, preview and bar. The session is held by
 * reference and passed on to the pages, so it must outlive this widget.
 */
#include "ui/main/ContentWidget.h"

#include "ui/main/LeftBottomWidget.h"
#include "ui/main/LeftTopWidget.h"
#include "ui/main/LeftWidget.h"
#include "ui/main/RightWidget.h"
#include "ui/panels/GuajianToyLayer.h"
#include "ui/panels/GuajianWidget.h"
#include "ui/panels/ItemWidget.h"
#include "ui/panels/MeihuaWidget.h"
#include "ui/panels/TieTuWidget.h"
#include "ui/panels/ZimuWidget.h"
#include "ui/sources/TuPianWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>

namespace {
constexpr QSize kSize(1000, 560);
constexpr QSize kGapSize(20, 580);
constexpr QSize kPageSize(320, 433);
constexpr int kPropAreaWidth = 320;

const char kPropScrollStyle[] =
    "QScrollBar:vertical{padding-top: 0px; padding-bottom:0 px; margin:0px; "
    "background:url(:/huamianwidget/scrollbar_bg);}"
    "QScrollBar::handle:vertical{background:url(:/huamianwidget/scrollbar_front);  "
    "max-height: 5px; }"
    "QScrollBar::add-line:vertical{subcontrol-position: bottom; height: 0px;  width: 0px;}"
    "QScrollBar::sub-line:vertical{subcontrol-position: top; height: 0px; width: 0px;}"
    "QScrollBar:vertical{width: 8px; height: 10px;}QScrollArea{border: 0px;}";

} // namespace

ContentWidget::ContentWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("contentWidget"));
    // The pages must exist before the right column, whose constructor takes them.
    m_pages = buildPages();
    m_left = new LeftWidget(session, this);
    m_right = new RightWidget(m_pages, this);
    m_gap1 = new QLabel(this);
    m_gap1->setFixedSize(kGapSize);
    m_gap2 = new QLabel(this);
    m_gap2->setFixedSize(kGapSize);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The left column sits on the top edge, level with the page tabs' card.
    layout->addWidget(m_left, 0, Qt::AlignTop);
    layout->addWidget(m_gap1);
    layout->addWidget(m_right);
    layout->addWidget(m_gap2);
    // An explicit fixed size takes precedence over the layout's own minimum, so the 580 pixel high
    // gaps do not stretch the widget past 560.
    setFixedSize(kSize);

    // Runs last because it reads both the pages and the left column's preview and bar.
    connectPages();
}

StudioPages ContentWidget::buildPages() {
    StudioPages pages;
    pages.beauty = new MeihuaWidget(m_session, this);
    pages.pendants = new GuajianWidget(m_session, this);
    pages.pictures = new TuPianWidget(m_session, this);
    pages.subtitle = new ZimuWidget(m_session, this);
    for (QWidget *page : {pages.beauty, pages.pendants, pages.pictures, pages.subtitle})
        page->setMinimumSize(kPageSize);

    auto *propArea = new QScrollArea(this);
    propArea->setObjectName(QStringLiteral("propScrollArea"));
    propArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propArea->setFixedWidth(kPropAreaWidth);
    propArea->setContentsMargins(0, 0, 0, 0);
    propArea->setStyleSheet(QLatin1String(kPropScrollStyle));
    propArea->setWidget(new TieTuWidget(m_session, propArea));
    // Scrolling moves tiles under a still pointer; their hover look follows it at once.
    connect(propArea->verticalScrollBar(), &QScrollBar::valueChanged, propArea, [propArea] {
        // The tiles are looked up afresh at each scroll step, so tiles added or removed after this
        // connect need no extra care here.
        for (ItemWidget *tile : propArea->widget()->findChildren<ItemWidget *>())
            tile->followPointer();
    });
    pages.props = propArea;
    return pages;
}

void ContentWidget::connectPages() {
    // The slideshow page drives the preview host; a show ends the camera and the region first,
    // and a source started from the tool bar ends the show.
    auto *pictures = static_cast<TuPianWidget *>(m_pages.pictures);
    LeftTopWidget *preview = m_left->top();
    LeftBottomWidget *bar = m_left->bottom();
    // Direct connections run in the order they were made, so the bar's preparation comes before
    // the preview starts the show. Keep this connect ahead of the next one.
    connect(pictures, &TuPianWidget::startTimer, bar, &LeftBottomWidget::BeforePlayPic);
    connect(pictures, &TuPianWidget::startTimer, preview, &LeftTopWidget::startPic);
    connect(pictures, &TuPianWidget::stopTimer, preview, &LeftTopWidget::stopPic);
    connect(bar, &LeftBottomWidget::ClosePic, pictures, &TuPianWidget::ClosePicWork);
    connect(preview, &LeftTopWidget::slideUnreadable, pictures, &TuPianWidget::markUnreadable);

    // The pendant page puts its handles on the preview.
    m_pendantLayer = new GuajianToyLayer(m_session, preview);
    // The cast is unchecked: it holds because buildPages() puts a GuajianWidget in this slot.
    // Change both places together.
    auto *pendants = static_cast<GuajianWidget *>(m_pages.pendants);
    connect(pendants, &GuajianWidget::signalGuajianToyNumber, m_pendantLayer,
            &GuajianToyLayer::createGuajiaToy);
    connect(pendants, &GuajianWidget::signalDeleteGuajianLayer, m_pendantLayer,
            &GuajianToyLayer::deleteGuajianToy);
    // Comes after the connects, so that signals the page emits during this call already reach the
    // layer.
    pendants->showPendantsOnAir();
}

void ContentWidget::updateGuajian() {
    if (m_pendantLayer)
        m_pendantLayer->updateGuajian();
}

void ContentWidget::setRightColumnVisible(bool visible) {
    m_right->setVisible(visible);
    m_gap1->setVisible(visible);
    m_gap2->setVisible(visible);
}

// The pages are made before the columns that hold them, so creation order alone would put every
// page before the preview.
void ContentWidget::arrangeTabOrder() {
    // The focus chain is a ring, so the walk ends on coming back to this widget or on meeting the
    // window. It keeps descendants that accept Tab, in their present order.
    QList<QWidget *> chain;
    for (QWidget *w = nextInFocusChain(); w != this && w != window(); w = w->nextInFocusChain())
        if (isAncestorOf(w) && (w->focusPolicy() & Qt::TabFocus) && !chain.contains(w))
            chain << w;
    // Groups are listed in the wanted Tab order. A lookup by object name may give null, which the
    // matching loop below skips.
    QList<QWidget *> groups{m_left->findChild<QWidget *>(QStringLiteral("leftTopWidget")),
                            m_left->bottom()};
    for (const char *row : {"rightTopHMWidget", "rightTopTXWidget"}) {
        auto *tabs = m_right->findChild<QWidget *>(QLatin1String(row));
        if (tabs == nullptr)
            continue;
        // The row's own buttons, then the page stack under it.
        for (QWidget *child : tabs->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            if (child->focusPolicy() & Qt::TabFocus)
                groups << child;
        // The row itself follows its buttons and collects whatever focusable descendants they did
        // not claim.
        groups << tabs;
    }
    groups << m_right->findChild<QWidget *>(QStringLiteral("rightBottomWidget"));
    // A widget joins the first group that is it or contains it, and the contains() test keeps
    // later groups from adding it again. Inside a group the chain order stays.
    QList<QWidget *> ordered;
    for (QWidget *group : groups)
        for (QWidget *w : chain)
            if (group != nullptr && (group == w || group->isAncestorOf(w)) && !ordered.contains(w))
                ordered << w;
    // Widgets outside every group go to the end rather than dropping out of the sequence.
    for (QWidget *w : chain)
        if (!ordered.contains(w))
            ordered << w;
    // Links neighbours from front to back: for A, B, C the calls are (A, B), then (B, C). With
    // fewer than two widgets nothing is called.
    for (int i = 1; i < ordered.size(); ++i)
        setTabOrder(ordered.at(i - 1), ordered.at(i));
}
