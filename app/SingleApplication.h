#pragma once
// Application object that lets only one copy of the program run per user, with a small text
// channel from later copies to the running one.
//
// The guard is a listening socket in the abstract namespace, named by the key and the user id:
// every copy of this user meets it whatever its environment (HOME, XDG_RUNTIME_DIR, TMPDIR), it
// needs no file, and the kernel frees the name the moment its holder ends, crashed or not. The
// same socket is the channel: a later copy connects and sends its message. Anyone on the machine
// can reach an abstract name, so both ends check the other's user id; a name held by another
// user is not ours, and then a lock file in the settings folder guards instead (without a
// channel).
#include <QApplication>
#include <QByteArray>
#include <QHash>
#include <QString>

class QSocketNotifier;

class SingleApplication : public QApplication {
    Q_OBJECT
public:
    SingleApplication(int &argc, char **argv, const QString &uniqueKey);
    ~SingleApplication() override;

    bool alreadyRunning() const { return m_running; }
    // From a later copy: hands the text to the running one, which emits messageAvailable.
    bool postToRunningInstance(const QString &message);

    // The abstract socket name of the guard for this key and user (leading zero byte included).
    // The shared-memory test prefix (VH_SHM_PREFIX) is part of it, so tests side by side keep
    // apart as their feeds do.
    static QByteArray instanceAddress(const QString &uniqueKey);

public slots:
    // Takes the messages that have arrived; runs by itself whenever one comes in.
    void checkForMessage();

signals:
    void messageAvailable(QString message);

private:
    enum class Claim { First, Running, Foreign };
    Claim claimAddress(const QByteArray &address);
    bool claimLockFile(const QString &uniqueKey);
    void acceptConnections();
    void readConnection(int descriptor);
    void closeConnection(int descriptor);

    bool m_running = false;
    int m_listener = -1;   // the guard, while we are the first copy
    int m_runningOne = -1; // our connection to the running copy, while we are a later one
    int m_lockFile = -1;   // the fallback guard
    QSocketNotifier *m_acceptNotifier = nullptr;
    QHash<int, QSocketNotifier *> m_connections;
};
