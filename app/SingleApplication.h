#pragma once
// Application object that lets only one copy of the program run per user session, with a small
// text channel from later copies to the running one.
#include <QApplication>
#include <QSharedMemory>
#include <QString>

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &uniqueKey);
    ~SingleApplication() override;

    bool alreadyRunning() const { return m_running; }
    bool postToRunningInstance(const QString &message);

    // Where every start of this user meets: the session's runtime folder when it is ours and
    // private, else the settings folder. The guard's lock and channel files live here.
    static QString instanceFolder();

public slots:
    void checkForMessage();

signals:
    void messageAvailable(QString message);

private:
    bool claimOwnership(const QString &lockPath);
    int lockChannel() const;
    QSharedMemory m_sharedMemory;
    QString m_channelLockPath;
    bool m_running = false;
    int m_ownerLock = -1;
};
