#include "app/SingleApplication.h"

#include "platform/AppFolders.h"
#include "platform/Paths.h"

#include <QByteArray>
#include <QDebug>
#include <QFile>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
constexpr int kSegmentSize = 4096;

int openPrivateFile(const QString &path) {
    // No link is followed: a planted link must not make us create or lock another file.
    return ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW,
                  0600);
}

// Holds the channel's lock file for one read or write of the segment.
class ChannelLock {
public:
    explicit ChannelLock(int descriptor) : m_descriptor(descriptor) {
        if (m_descriptor >= 0)
            flock(m_descriptor, LOCK_EX);
    }
    ~ChannelLock() {
        if (m_descriptor >= 0)
            ::close(m_descriptor);
    }
    ChannelLock(const ChannelLock &) = delete;
    ChannelLock &operator=(const ChannelLock &) = delete;

private:
    int m_descriptor;
};
} // namespace

QString SingleApplication::instanceFolder() {
    // The temporary folder differs between starts (TMPDIR), so it cannot hold the guard.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    struct stat info {};
    if (runtime.startsWith('/') && ::stat(runtime.constData(), &info) == 0 &&
        S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700)
        return QFile::decodeName(runtime);
    const std::string settings = platform::settingsFolder();
    platform::makeDirectoryChain(settings);
    QString folder = QString::fromStdString(settings);
    while (folder.size() > 1 && folder.endsWith('/'))
        folder.chop(1);
    return folder;
}

SingleApplication::SingleApplication(int &argc, char **argv, const QString &uniqueKey)
    : QApplication(argc, argv) {
    const QString base = instanceFolder() + '/' + uniqueKey;
    m_channelLockPath = base + ".channel.lock";
    // A native key names the segment by a file of ours, not by the temporary folder; such a
    // segment has no lock of its own, so the channel is guarded by a lock file beside it.
    m_sharedMemory.setNativeKey(base + ".channel");
    // A segment outlives a crashed owner on this system, so "the segment exists" alone does not
    // prove another copy runs. The owner also holds an advisory lock, which the kernel drops
    // when the owner dies: whoever can take the lock is the first instance.
    if (!claimOwnership(base + ".lock")) {
        m_sharedMemory.attach(QSharedMemory::ReadWrite);
        m_running = true;
        return;
    }
    if (m_sharedMemory.attach(QSharedMemory::ReadWrite)) {
        // Left behind by a copy that crashed: detaching the last user removes it.
        m_sharedMemory.detach();
    }
    m_running = false;
    // One page, as the system rounds the one-byte request of the original design up to a page
    // there; with exactly one byte no message text would fit behind the state byte.
    if (!m_sharedMemory.create(kSegmentSize, QSharedMemory::ReadWrite)) {
        qDebug() << "Unable to create single instance.";
        return;
    }
    {
        ChannelLock lock(lockChannel());
        static_cast<char *>(m_sharedMemory.data())[0] = '0';
    }
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
    timer->start(1000);
}

SingleApplication::~SingleApplication() {
    if (m_ownerLock >= 0)
        ::close(m_ownerLock);
}

bool SingleApplication::claimOwnership(const QString &lockPath) {
    m_ownerLock = openPrivateFile(lockPath);
    if (m_ownerLock < 0)
        return true; // cannot tell; run as the first instance, as when the segment cannot be made
    if (flock(m_ownerLock, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(m_ownerLock);
    m_ownerLock = -1;
    return false;
}

int SingleApplication::lockChannel() const {
    return openPrivateFile(m_channelLockPath);
}

bool SingleApplication::postToRunningInstance(const QString &message) {
    if (!m_running || !m_sharedMemory.isAttached())
        return false;
    QByteArray bytes("1");
    bytes += message.toUtf8();
    bytes += '\0';
    ChannelLock lock(lockChannel());
    std::memcpy(m_sharedMemory.data(), bytes.constData(),
                std::min<int>(bytes.size(), m_sharedMemory.size()));
    return true;
}

void SingleApplication::checkForMessage() {
    QByteArray text;
    {
        ChannelLock lock(lockChannel());
        auto *data = static_cast<char *>(m_sharedMemory.data());
        if (!data || data[0] == '0')
            return;
        text = QByteArray(data + 1, m_sharedMemory.size() - 1);
        data[0] = '0';
    }
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    emit messageAvailable(QString::fromUtf8(text));
}
