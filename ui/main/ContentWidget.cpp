#include "ui/main/ContentWidget.h"

#include "ui/main/LeftBottomWidget.h"
#include "ui/main/LeftTopWidget.h"
#include "ui/main/LeftWidget.h"
#include "ui/main/RightWidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>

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

// A page that its panel replaces; it carries the name the panel will have.
QWidget *emptyPage(const char *name, QWidget *parent) {
    auto *page = new QWidget(parent);
    page->setObjectName(QLatin1String(name));
    page->setMinimumSize(kPageSize);
    return page;
}
} // namespace

ContentWidget::ContentWidget(StudioSession &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("contentWidget"));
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
    setFixedSize(kSize);

    LeftBottomWidget *bar = m_left->bottom();
    connect(bar, &LeftBottomWidget::transferCapscreensizeToContentwidget, this,
            &ContentWidget::transferCapscreensizeToMainscreenwidget);
    connect(bar, &LeftBottomWidget::restoreSubscreenGeometory, this,
            &ContentWidget::restoreSubscreenGeometory);
}

StudioPages ContentWidget::buildPages() {
    StudioPages pages;
    pages.beauty = emptyPage("beautyPage", this);
    pages.pendants = emptyPage("pendantPage", this);
    pages.pictures = emptyPage("picturePage", this);
    pages.subtitle = emptyPage("subtitlePage", this);

    auto *propArea = new QScrollArea(this);
    propArea->setObjectName(QStringLiteral("propScrollArea"));
    propArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    propArea->setFixedWidth(kPropAreaWidth);
    propArea->setContentsMargins(0, 0, 0, 0);
    propArea->setStyleSheet(QLatin1String(kPropScrollStyle));
    propArea->setWidget(emptyPage("propPage", propArea));
    pages.props = propArea;

    // The slideshow page drives the preview host and the tool bar:
    //   pictures startTimer(QList<QString>) -> LeftTopWidget::startPic,
    //   LeftBottomWidget::BeforePlayPic pictures stopTimer() -> LeftTopWidget::stopPic
    //   LeftBottomWidget::ClosePic -> pictures ClosePicWork()
    // The pendant page drives the preview's pendant layer (createGuajiaToy, deleteGuajianToy).
    return pages;
}

void ContentWidget::setRightColumnVisible(bool visible) {
    m_right->setVisible(visible);
    m_gap1->setVisible(visible);
    m_gap2->setVisible(visible);
}
