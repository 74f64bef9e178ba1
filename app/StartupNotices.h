#pragma once
// What the user should hear once the first window is up, about what happened before this start:
// recordings a crash or kill left behind (moved to the video folder here, on a worker, as a copy
// across disks can take a while) and a settings file that could not be read.
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QThread;
class QWidget;

class StartupNotices : public QObject {
    Q_OBJECT
public:
    // Messages open over `window` (any window of the program; null: without a parent).
    explicit StartupNotices(QWidget *window, QObject *parent = nullptr);
    // Waits for the worker, so no move is cut off half-way at quit.
    ~StartupNotices() override;

    // Starts the rescue of left recordings and tells about the settings file.
    void start();

    // The user's words for rescued recordings, one line each (empty: nothing to tell).
    static QString rescuedText(const QStringList &locations);

signals:
    // The rescue ended: where the recordings are now (may be empty).
    void recordingsRescued(QStringList locations);

private:
    void show(const QString &text);
    QPointer<QWidget> m_window;
    QThread *m_worker = nullptr;
};
