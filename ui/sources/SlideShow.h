#pragma once
// Plays a list of pictures as the video source, one a second: each slide goes to the preview
// and the feed through the engine's still-picture output. The slides are read and fitted on a
// worker when the show starts and kept for the show, so the timer step only publishes.
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

class PictureLoader;
class StudioControl;

class SlideShow : public QObject {
    Q_OBJECT
public:
    static constexpr int kIntervalMs = 1000;

    explicit SlideShow(StudioControl &session, QObject *parent = nullptr);
    ~SlideShow() override;

    bool running() const { return m_timer.isActive(); }
    int slideIndex() const { return m_index; }
    QStringList paths() const { return m_paths; }
    // The slide last published (null before the first one).
    QImage currentSlide() const { return m_current; }
    PictureLoader &loader() { return *m_loader; }

signals:
    void started();
    void stopped();
    // A slide went to the preview and the feed; `path` is the file it came from.
    void slideShown(const QString &path, const QImage &slide);
    // The file could not be read as a picture; the show goes on without it.
    void slideUnreadable(const QString &path);

public slots:
    // Starts (or restarts) the show with its own copy of the list; the first slide comes one
    // interval later.
    void startPic(const QList<QString> &paths);
    // Stops a running show; nothing happens when none runs.
    void stopPic();
    // One step: the next slide; unreadable pictures are passed over, and nothing changes when
    // the file has gone since (the slide before stays).
    void getCurrentCapturedScreen();

private:
    void onLoaded(quint64 ticket, const QImage &slide);
    void onUnreadable(quint64 ticket, const QString &path);
    void publish(int position, const QImage &slide);

    StudioControl &m_session;
    PictureLoader *m_loader;
    QTimer m_timer;
    QStringList m_paths;
    int m_index = 0;
    QHash<quint64, int> m_tickets; // loader ticket -> list position
    QHash<int, QImage> m_slides;   // list position -> fitted slide
    QSet<int> m_unreadable;        // list positions whose file is no picture
    int m_waitingFor = -1;         // position whose step came before its slide was read
    QImage m_current;
};
