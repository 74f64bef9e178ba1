#pragma once
// Application object that lets only one copy of the program run per user session, with a small
// text channel from later copies to the running one.
#include <QApplication>
#include <QSharedMemory>
#include <QString>

class QLockFile;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &uniqueKey);
    ~SingleApplication() override;

    bool alreadyRunning() const { return m_running; }
    bool postToRunningInstance(const QString &message);

public slots:
    void checkForMessage();

signals:
    void messageAvailable(QString message);

private:
    bool claimOwnership(const QString &uniqueKey);
    QSharedMemory m_sharedMemory;
    bool m_running = false;
    int m_ownerLock = -1;
};
