#pragma once
// The preview host: shows the last picture the engine (or the slideshow) handed over, carries
// the start-broadcast button and the arrow that hides the right column, and runs the slideshow
// timer that steps through the chosen pictures.
#include "capture/CCodecMutex.h"
#include "engine/StudioWindowInterface.h"

#include <QFutureWatcher>
#include <QImage>
#include <QList>
#include <QString>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <mutex>

class QPushButton;
class StudioControl;
class RecordingBadge;

class LeftTopWidget : public QWidget, public PictureSink {
    Q_OBJECT
public:
    explicit LeftTopWidget(StudioControl &session, QWidget *parent = nullptr);
    ~LeftTopWidget() override;

    // PictureSink: producers on loop threads hand pictures over; the lock keeps them apart from
    // painting.
    void setPicture(const QImage &picture) override {
        std::lock_guard<CCodecMutex> guard(m_lock);
        m_picture = picture;
    }
    void requestRepaint() override { emit updateImg(); }
    QSize pictureSize() const override;

    // A copy of the picture shown now (taken under the lock).
    QImage currentPicture();
    QPushButton *startButton() const { return m_startButton; }
    QPushButton *arrowButton() const { return m_arrowButton; }
    bool slideshowRunning() const { return m_slideTimer.isActive(); }
    int slideIndex() const { return m_slideIndex; }
    // Shows or hides the start-broadcast and arrow buttons together.
    void setStartButtonsVisible(bool visible);
    RecordingBadge *recordingBadge() const { return m_recordingBadge; }

signals:
    void startCap();
    void hideRight();
    void updateImg();
    // A picture of the show could not be read; the show went on without it.
    void slideUnreadable(const QString &path);

public slots:
    void Test();
    void startPic(QList<QString> paths);
    void stopPic();
    void getCurrentCapturedScreen();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void showSlide(int ticket);

    StudioControl &m_session;
    CCodecMutex m_lock;
    QImage m_picture;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_arrowButton = nullptr;
    QTimer m_slideTimer;
    int m_slideIndex = 0;
    QList<QString> m_slidePaths;
    // A slide is decoded on a worker; a stopped or restarted show drops late results.
    QFutureWatcher<QImage> m_slideWatcher;
    int m_slideTicket = 0;
    int m_showTicket = 0;
    int m_skippedInRow = 0;
    RecordingBadge *m_recordingBadge = nullptr;
};
