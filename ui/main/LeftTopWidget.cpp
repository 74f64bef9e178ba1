/*
 * Paints the last picture handed over and runs the slideshow. Producers on other threads store a
 * picture under m_lock and ask for a repaint, which is queued to the GUI thread, where paintEvent
 * draws it under the same lock. For the slideshow, each timer tick may start one decode on a
 * worker; its result returns through the future watcher to showSlide, which publishes it through
 * the session. m_showTicket changes whenever a show starts or stops, so a result from an earlier
 * show is recognised and dropped.
 */
#include "ui/main/LeftTopWidget.h"

#include "engine/StudioControl.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/main/RecordingBadge.h"
#include "ui/widgets/PictureFile.h"

#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPushButton>
#include <QtConcurrent>

#include <mutex>

namespace {
constexpr QSize kPreviewSize(640, 480);
constexpr QRect kStartButtonGeometry(220, 262, 189, 72);
constexpr QPoint kArrowPosition(620, 200);
constexpr int kSlideIntervalMs = 1000;

// The picture fitted into 640 x 480 on white, as large as it fits, centred.
QImage fitSlide(const QImage &picture) {
    // A new QImage holds undefined pixels, so the whole canvas is filled before anything is drawn.
    // A QImage, unlike a QPixmap, may be painted on the worker thread that runs this.
    QImage canvas(kPreviewSize, QImage::Format_RGB32);
    QPainter painter(&canvas);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(canvas.rect(), Qt::white);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    const int w = picture.width();
    const int h = picture.height();
    // Leaves before the divisions below; the result is a plain white canvas.
    if (w <= 0 || h <= 0)
        return canvas;
    const float aspect = static_cast<float>(w) / static_cast<float>(h);
    // Narrower than 4:3 fills the height, anything else the width. A 480 x 640 picture gives sw =
    // 360 and starts at x = 140; a 1280 x 720 one gives sh = 360 and starts at y = 60.
    if (aspect < 4.0f / 3.0f) {
        const int sw = static_cast<int>(480.0 / h * w);
        painter.drawImage(QPoint((640 - sw) / 2, 0),
                          picture.scaled(sw, 480, Qt::KeepAspectRatio, Qt::FastTransformation));
    } else {
        const int sh = static_cast<int>(640.0 / w * h);
        painter.drawImage(QPoint(0, (480 - sh) / 2),
                          picture.scaled(640, sh, Qt::KeepAspectRatio, Qt::FastTransformation));
    }
    return canvas;
}

// Null when the file cannot be read as a picture: such a slide is skipped, never shown white.
QImage readSlide(const QString &path) {
    const QImage picture = PictureFile::read(path, QSize(640, 480));
    if (picture.isNull())
        return QImage();
    return fitSlide(picture);
}

} // namespace

LeftTopWidget::LeftTopWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session) {
    setObjectName(QStringLiteral("leftTopWidget"));
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setFixedSize(kPreviewSize);
    setContentsMargins(0, 0, 0, 0);
    // The picture covers every pixel: nothing below needs repainting for a new frame.
    setAttribute(Qt::WA_OpaquePaintEvent);

    m_startButton = new QPushButton(this);
    m_startButton->setObjectName(QStringLiteral("startBroadcastButton"));
    m_startButton->setCursor(Qt::PointingHandCursor);
    m_startButton->setStyleSheet(
        QStringLiteral("QPushButton{border-image: url(:/leftwidget/mashangkaibo);}"
                       "QPushButton:hover{border-image: url(:/leftwidget/mashangkaibo);}"
                       "QPushButton:pressed{border-image: url(:/leftwidget/mashangkaibo);}"));
    m_startButton->setGeometry(kStartButtonGeometry);
    m_startButton->raise();

    m_arrowButton = new QPushButton(this);
    m_arrowButton->setObjectName(QStringLiteral("sideArrowButton"));
    m_arrowButton->setCursor(Qt::PointingHandCursor);
    const QString arrow = QLatin1String(res::preview::kSideArrow);
    m_arrowButton->setIcon(QIcon(arrow));
    m_arrowButton->setIconSize(ArtPixmap::logicalSize(arrow));
    m_arrowButton->setFixedSize(ArtPixmap::logicalSize(arrow));
    m_arrowButton->setStyleSheet(QStringLiteral("QPushButton{border: 0px;}"));
    m_arrowButton->move(kArrowPosition);
    m_startButton->setAccessibleName(tr("马上开播"));
    m_arrowButton->setAccessibleName(tr("显示或隐藏右侧栏"));

    connect(m_startButton, &QPushButton::clicked, this, &LeftTopWidget::startCap);
    connect(m_arrowButton, &QPushButton::clicked, this, &LeftTopWidget::Test);
    // Emitted on loop threads; update() runs on the GUI thread.
    connect(this, &LeftTopWidget::updateImg, this, QOverload<>::of(&QWidget::update),
            Qt::QueuedConnection);

    m_slideTimer.setInterval(kSlideIntervalMs);
    connect(&m_slideTimer, &QTimer::timeout, this, &LeftTopWidget::getCurrentCapturedScreen);
    connect(&m_slideWatcher, &QFutureWatcher<QImage>::finished, this,
            [this] { showSlide(m_slideTicket); });
    m_recordingBadge = new RecordingBadge(m_session, this);
}

LeftTopWidget::~LeftTopWidget() {
    // A task from QtConcurrent::run cannot be cancelled, so destruction waits until the picture
    // being decoded is done.
    m_slideTimer.stop();
    m_slideWatcher.waitForFinished();
}

QSize LeftTopWidget::pictureSize() const {
    return kPreviewSize;
}

QImage LeftTopWidget::currentPicture() {
    std::lock_guard<CCodecMutex> guard(m_lock);
    // A deep copy: the caller can keep using it after the lock is released, whatever happens to
    // the producer's buffer.
    return m_picture.copy();
}

void LeftTopWidget::setStartButtonsVisible(bool visible) {
    m_startButton->setVisible(visible);
    m_arrowButton->setVisible(visible);
}

void LeftTopWidget::Test() {
    emit hideRight();
}

void LeftTopWidget::startPic(QList<QString> paths) {
    m_slideIndex = 0;
    m_skippedInRow = 0;
    m_slidePaths = paths;
    // A decode still running for the previous show carries the old ticket and will be ignored. The
    // first new picture is read one interval from now, not at once.
    ++m_showTicket;
    m_slideTimer.start();
    setStartButtonsVisible(false);
}

void LeftTopWidget::stopPic() {
    // Without a running show the preview may hold a live picture, which the stage art below must
    // not replace.
    if (!m_slideTimer.isActive())
        return;
    setStartButtonsVisible(true);
    m_slideTimer.stop();
    ++m_showTicket;
    {
        std::lock_guard<CCodecMutex> guard(m_lock);
        m_picture = ArtPixmap::load(QLatin1String(res::preview::kStage), 1.0).toImage();
    }
    requestRepaint();
}

void LeftTopWidget::getCurrentCapturedScreen() {
    // An empty list would make the modulo below divide by zero. A tick during a slow decode is
    // passed over, so one read runs at a time and m_slideTicket belongs to it.
    if (m_slidePaths.isEmpty() || m_slideWatcher.isRunning())
        return;
    // The index keeps growing and the modulo wraps it: with three pictures, index 4 is the second
    // one. A file that no longer exists is stepped over, and the next tick tries its successor.
    const QString path = m_slidePaths.at(m_slideIndex % m_slidePaths.size());
    if (!QFileInfo::exists(path)) {
        ++m_slideIndex;
        return;
    }
    m_slideTicket = m_showTicket;
    m_slideWatcher.setFuture(QtConcurrent::run(readSlide, path));
}

void LeftTopWidget::showSlide(int ticket) {
    // Must come before the list is used: after a restart, m_slidePaths and m_slideIndex belong to
    // another show.
    if (ticket != m_showTicket || !m_slideTimer.isActive())
        return;
    const QImage slide = m_slideWatcher.result();
    // The index has not moved since the read began, so this is the path of the picture just
    // decoded.
    const QString path = m_slidePaths.at(m_slideIndex % m_slidePaths.size());
    ++m_slideIndex;
    if (slide.isNull()) {
        // The picture before stays on air; the next one is read at once, unless every picture
        // of the list has failed in a row (then the timer tries again).
        emit slideUnreadable(path);
        // With three unreadable pictures, the first two failures read on at once and the third
        // waits for the timer. The future has finished by now, so the isRunning check lets the
        // call through.
        if (++m_skippedInRow < m_slidePaths.size())
            getCurrentCapturedScreen();
        return;
    }
    m_skippedInRow = 0;
    // The feed, the last output picture and the preview all take the slide.
    m_session.sources().publishStill(slide);
}

void LeftTopWidget::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    std::lock_guard<CCodecMutex> guard(m_lock);
    // The widget is marked opaque, so even without a picture every pixel has to be painted.
    if (m_picture.isNull()) {
        painter.fillRect(rect(), Qt::black);
        return;
    }
    painter.drawImage(rect(), m_picture);
}
