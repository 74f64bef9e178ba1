#include "app/SingleApplication.h"

#include <QByteArray>
#include <QDebug>
#include <QDir>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {
constexpr int kSegmentSize = 4096;
}

SingleApplication::SingleApplication(int &argc, char **argv, const QString &uniqueKey)
    : QApplication(argc, argv) {
    m_sharedMemory.setKey(uniqueKey);
    // A segment outlives a crashed owner on this system, so "the segment exists" alone does not
    // prove another copy runs. The owner also holds an advisory lock, which the kernel drops
    // when the owner dies: whoever can take the lock is the first instance.
    if (!claimOwnership(uniqueKey)) {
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
    m_sharedMemory.lock();
    const char *idle = "0";
    std::memcpy(m_sharedMemory.data(), idle, std::min<int>(1, m_sharedMemory.size()));
    m_sharedMemory.unlock();
    auto *timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SingleApplication::checkForMessage);
    timer->start(1000);
}

SingleApplication::~SingleApplication() {
    if (m_ownerLock >= 0)
        ::close(m_ownerLock);
}

bool SingleApplication::claimOwnership(const QString &uniqueKey) {
    const QByteArray path = QFile::encodeName(QDir::tempPath() + "/" + uniqueKey + ".lock");
    m_ownerLock = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_ownerLock < 0)
        return true; // cannot tell; run as the first instance, as when the segment cannot be made
    if (flock(m_ownerLock, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(m_ownerLock);
    m_ownerLock = -1;
    return false;
}

bool SingleApplication::postToRunningInstance(const QString &message) {
    if (!m_running || !m_sharedMemory.isAttached())
        return false;
    QByteArray bytes("1");
    bytes += message.toUtf8();
    bytes += '\0';
    m_sharedMemory.lock();
    std::memcpy(m_sharedMemory.data(), bytes.constData(),
                std::min<int>(bytes.size(), m_sharedMemory.size()));
    m_sharedMemory.unlock();
    return true;
}

void SingleApplication::checkForMessage() {
    m_sharedMemory.lock();
    const QByteArray contents(static_cast<const char *>(m_sharedMemory.constData()),
                              m_sharedMemory.size());
    m_sharedMemory.unlock();
    if (contents.isEmpty() || contents.at(0) == '0')
        return;
    QByteArray text = contents.mid(1);
    const int end = text.indexOf('\0');
    if (end >= 0)
        text.truncate(end);
    emit messageAvailable(QString::fromUtf8(text));
    m_sharedMemory.lock();
    static_cast<char *>(m_sharedMemory.data())[0] = '0';
    m_sharedMemory.unlock();
}
