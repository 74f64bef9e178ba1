#pragma once
// Reads and fits picture files on a worker thread, one at a time, in the order asked. Results
// come back as a queued signal on the thread that owns the loader.
#include <QImage>
#include <QObject>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>

class QThreadPool;

class PictureLoader : public QObject {
    Q_OBJECT
public:
    // How long the loader's end waits for the file being read.
    static constexpr int kEndWaitMilliseconds = 3000;

    explicit PictureLoader(QObject *parent = nullptr);
    // Drops what is still queued and waits, at most kEndWaitMilliseconds, for the file being
    // read. A read that takes longer is left to finish on its own and reports to no one.
    ~PictureLoader() override;

    // Queues the file; `loaded` reports it with the returned ticket.
    quint64 request(const QString &path, const QSize &box);
    // Requests queued before this call are never reported.
    void cancelAll();
    // Waits until nothing is queued or being read (tests).
    void waitForIdle();

signals:
    // The file fitted into its box; plain white when it could not be read.
    void loaded(quint64 ticket, const QImage &fitted);
    // The file could not be read as a picture (missing, damaged, unknown format or too large);
    // emitted before its white `loaded`.
    void unreadable(quint64 ticket, const QString &path);

private:
    // What the worker shares with the loader; it outlives a loader that stopped waiting.
    struct Shared;
    std::shared_ptr<Shared> m_shared;
    QThreadPool *m_pool;
    std::atomic<quint64> m_nextTicket{1};
};
