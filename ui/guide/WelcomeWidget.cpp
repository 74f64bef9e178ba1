#include "ui/guide/WelcomeWidget.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"

#include <QEasingCurve>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScreen>

#include <algorithm>
#include <cstdlib>

namespace {
constexpr QPoint kNextPos(380, 170);
constexpr QSize kNextSize(90, 41);
constexpr QPoint kIKnowPos(1330, 230);
constexpr QSize kIKnowSize(106, 41);
// Slides run at about two pixels a millisecond and ease out; very short ones still read as
// motion, long ones never keep the user waiting.
constexpr int kPixelsPerMs = 2;
constexpr int kShortestSlideMs = 120;
constexpr int kLongestSlideMs = 500;
// Beyond the first or last page the strip follows the cursor at a third of its way, so the
// edge gives, without opening a wide gap beside the pages.
constexpr int kEdgeResistance = 3;

const char kNextStyle[] = "QPushButton{border-image: url(:/guide/Resources/guide/next.png);}"
                          "QPushButton:hover{border-image: url(:/guide/Resources/guide/next.png);}"
                          "QPushButton:pressed{border-image: url(:/guide/Resources/guide/"
                          "next.png);}";
const char kIKnowStyle[] =
    "QPushButton{border-image: url(:/guide/Resources/guide/iknow.png);}"
    "QPushButton:hover{border-image: url(:/guide/Resources/guide/iknow.png);}"
    "QPushButton:pressed{border-image: url(:/guide/Resources/guide/iknow.png);}";

QPushButton *stripButton(const char *name, const char *style, const QPoint &pos, const QSize &size,
                         QWidget *strip) {
    auto *button = new QPushButton(strip);
    button->setObjectName(QLatin1String(name));
    button->setStyleSheet(QLatin1String(style));
    button->setFixedSize(size);
    button->move(pos);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}
} // namespace

WelcomeWidget::WelcomeWidget(QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("welcomeWidget"));
    setWindowTitle(tr("欢迎使用"));
    setFixedSize(kWidth, kHeight);
    setWindowFlags(Qt::FramelessWindowHint);
    setAttribute(Qt::WA_TranslucentBackground);
    buildStrip();

    m_next = stripButton("nextButton", kNextStyle, kNextPos, kNextSize, m_strip);
    m_iKnow = stripButton("iknowButton", kIKnowStyle, kIKnowPos, kIKnowSize, m_strip);
    connect(m_next, &QPushButton::clicked, this, &WelcomeWidget::next_step);
    connect(m_iKnow, &QPushButton::clicked, this, &WelcomeWidget::start_use);
    m_next->setAccessibleName(tr("下一步"));
    m_iKnow->setAccessibleName(tr("我知道了"));
    // The keyboard starts on the visible page's button; the other page's button is off screen
    // and out of the Tab chain until its page shows.
    m_iKnow->setFocusPolicy(Qt::NoFocus);
    setFocusProxy(m_next);

    m_slide = new QPropertyAnimation(m_strip, "pos", this);
    m_slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(m_slide, &QPropertyAnimation::finished, this, &WelcomeWidget::slideFinished);

    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

WelcomeWidget::~WelcomeWidget() = default;

void WelcomeWidget::buildStrip() {
    const qreal ratio = devicePixelRatioF();
    QPixmap strip(QSize(2 * kWidth, kHeight) * ratio);
    strip.setDevicePixelRatio(ratio);
    strip.fill(Qt::transparent);
    {
        QPainter painter(&strip);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawPixmap(QRect(0, 0, kWidth, kHeight),
                           ArtPixmap::load(QLatin1String(res::guide::kSettingsPage), ratio));
        painter.drawPixmap(QRect(kWidth, 0, kWidth, kHeight),
                           ArtPixmap::load(QLatin1String(res::guide::kEffectsPage), ratio));
    }
    m_strip = new QLabel(this);
    m_strip->setObjectName(QStringLiteral("guideStrip"));
    m_strip->setPixmap(strip);
    m_strip->setGeometry(0, 0, 2 * kWidth, kHeight);
}

void WelcomeWidget::slide(Direction direction) {
    m_slide->stop();
    const int target = pageX(m_page);
    const int x = m_strip->x();
    const bool moves = direction == Direction::Left ? x > target : x < target;
    if (!moves) {
        m_strip->move(target, 0);
        m_idle = true;
        followPage();
        return;
    }
    m_idle = false;
    m_slide->setStartValue(m_strip->pos());
    m_slide->setEndValue(QPoint(target, 0));
    m_slide->setDuration(
        std::clamp(std::abs(target - x) / kPixelsPerMs, kShortestSlideMs, kLongestSlideMs));
    m_slide->start();
}

void WelcomeWidget::slideFinished() {
    m_strip->move(pageX(m_page), 0);
    followPage();
    m_idle = true;
    runPendingSteps();
}

void WelcomeWidget::followPage() {
    QPushButton *shown = m_page == 1 ? m_next : m_iKnow;
    QPushButton *hidden = m_page == 1 ? m_iKnow : m_next;
    const bool hadFocus = hidden->hasFocus();
    hidden->setFocusPolicy(Qt::NoFocus);
    shown->setFocusPolicy(Qt::TabFocus);
    setFocusProxy(shown);
    if (hadFocus)
        shown->setFocus(Qt::TabFocusReason);
}

void WelcomeWidget::runPendingSteps() {
    while (m_pendingSteps > 0 && m_idle && !m_finished) {
        --m_pendingSteps;
        if (m_page == 1) {
            m_page = 2;
            slide(Direction::Right);
        } else {
            finish();
            return;
        }
    }
}

void WelcomeWidget::next_step() {
    if (m_finished || m_page != 1)
        return;
    m_page = 2;
    slide(Direction::Right);
    runPendingSteps();
}

void WelcomeWidget::start_use() {
    finish();
}

void WelcomeWidget::finish() {
    if (m_finished)
        return;
    // A click that lands during the hand-over must not open a second studio.
    m_finished = true;
    m_slide->stop();
    m_pendingSteps = 0;
    // The owner may delete the guide from its slot (deleteLater when the slot runs inside the
    // guide's own mouse handling, as it does for a click).
    const QPointer<WelcomeWidget> self(this);
    emit openStudio();
    if (self)
        close();
}

void WelcomeWidget::mousePressEvent(QMouseEvent *event) {
    if (m_finished)
        return;
    m_press = event->pos();
    if (m_press.y() > kDragBand) {
        // A press while the strip slides is only a click: the strip is not where it will be.
        if (m_idle) {
            m_stripXAtPress = m_strip->x();
            m_stripDrag = true;
        }
    } else {
        m_windowOffset = event->globalPos() - pos();
        m_windowDrag = true;
    }
}

void WelcomeWidget::mouseMoveEvent(QMouseEvent *event) {
    if (m_stripDrag && m_idle) {
        int x = m_stripXAtPress + event->pos().x() - m_press.x();
        if (x > pageX(1))
            x = pageX(1) + (x - pageX(1)) / kEdgeResistance;
        else if (x < pageX(2))
            x = pageX(2) + (x - pageX(2)) / kEdgeResistance;
        m_strip->move(x, 0);
    } else if (m_windowDrag) {
        move(event->globalPos() - m_windowOffset);
    }
}

void WelcomeWidget::mouseReleaseEvent(QMouseEvent *event) {
    if (m_finished)
        return;
    m_release = event->pos();
    if (m_stripDrag && m_idle) {
        const int dx = m_release.x() - m_press.x();
        if (dx <= -kSwipeDistance) {
            if (m_page == 1) {
                m_page = 2;
                slide(Direction::Left);
            } else {
                slide(Direction::Right);
            }
        } else if (dx <= 0) {
            slide(Direction::Right);
        } else if (dx < kSwipeDistance) {
            slide(Direction::Left);
        } else if (m_page == 2) {
            m_page = 1;
            slide(Direction::Right);
        } else {
            slide(Direction::Left);
        }
    }
    m_stripDrag = false;
    m_windowDrag = false;
    // Every release moves the guide on: page 1 to page 2, page 2 to the studio.
    ++m_pendingSteps;
    runPendingSteps();
}
