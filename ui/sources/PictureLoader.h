#pragma once
// Reads and fits picture files on a worker thread, one at a time, in the order asked. Results
// come back as a queued signal on the thread that owns the loader.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>
#include <QThreadPool>

#include <atomic>

class PictureLoader : public QObject {
    Q_OBJECT
public:
    explicit PictureLoader(QObject *parent = nullptr);
    // Drops what is still queued and waits for the file being read.
    ~PictureLoader() override;

    // Queues the file; `loaded` reports it with the returned ticket.
    quint64 request(const QString &path, const QSize &box);
    // Requests queued before this call are never reported.
    void cancelAll();
    // Waits until nothing is queued or being read (tests and shutdown).
    void waitForIdle();

signals:
    // The file fitted into its box; plain white when it could not be read.
    void loaded(quint64 ticket, const QImage &fitted);
    // The file could not be read as a picture (missing, damaged, unknown format or too large);
    // emitted before its white `loaded`.
    void unreadable(quint64 ticket, const QString &path);

private:
    QThreadPool m_pool;
    std::atomic<quint64> m_nextTicket{1};
    std::atomic<quint64> m_cancelledBelow{0};
};
