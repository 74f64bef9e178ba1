#include "app/SingleApplication.h"

#include "platform/AppFolders.h"
#include "platform/Paths.h"
#include "platform/SharedMemory.h"

#include <QDebug>
#include <QFile>
#include <QSocketNotifier>
#include <QThread>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The channel's packets: one message each, at most a page as the shared segment it replaces.
constexpr int kMessageLimit = 4096;
// Later copies that may wait to be read at once; more are refused by the kernel.
constexpr int kPendingLimit = 8;
constexpr int kClaimAttempts = 20;

sockaddr_un socketAddress(const QByteArray &address, socklen_t &length) {
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    const int size = std::min<int>(address.size(), sizeof name.sun_path);
    std::memcpy(name.sun_path, address.constData(), static_cast<std::size_t>(size));
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + size);
    return name;
}

// The user id of the process at the other end of a connected socket, or -1.
long long peerUser(int descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return -1;
    return static_cast<long long>(credentials.uid);
}

bool isOurs(int descriptor) {
    return peerUser(descriptor) == static_cast<long long>(geteuid());
}

} // namespace

QByteArray SingleApplication::instanceAddress(const QString &uniqueKey) {
    // "/<prefix><key>" as the feed's names, then the user: the name is global to the machine.
    QByteArray address(1, '\0');
    address +=
        QByteArray::fromStdString(platform::NamedSharedMemory::systemName(uniqueKey.toStdString()));
    address += ".instance." + QByteArray::number(static_cast<qulonglong>(geteuid()));
    return address;
}

SingleApplication::SingleApplication(int &argc, char **argv, const QString &uniqueKey)
    : QApplication(argc, argv) {
    switch (claimAddress(instanceAddress(uniqueKey))) {
    case Claim::First:
        m_running = false;
        m_acceptNotifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
        connect(m_acceptNotifier, &QSocketNotifier::activated, this,
                &SingleApplication::acceptConnections);
        break;
    case Claim::Running:
        m_running = true;
        break;
    case Claim::Foreign:
        qWarning() << "The single-instance name is held by another user; a lock file guards "
                      "instead and later copies cannot send messages.";
        m_running = !claimLockFile(uniqueKey);
        break;
    }
}

SingleApplication::~SingleApplication() {
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it)
        ::close(it.key());
    m_connections.clear();
    for (int descriptor : {m_listener, m_runningOne, m_lockFile})
        if (descriptor >= 0)
            ::close(descriptor);
}

SingleApplication::Claim SingleApplication::claimAddress(const QByteArray &address) {
    socklen_t length = 0;
    const sockaddr_un name = socketAddress(address, length);
    // The holder may be between its bind and its listen, or just ending: a few rounds.
    for (int attempt = 0; attempt < kClaimAttempts; ++attempt) {
        const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (listener < 0)
            return Claim::First; // cannot tell; run, as the guard could not be made
        if (::bind(listener, reinterpret_cast<const sockaddr *>(&name), length) == 0) {
            if (::listen(listener, kPendingLimit) == 0) {
                m_listener = listener;
                return Claim::First;
            }
            ::close(listener);
            return Claim::First;
        }
        ::close(listener);
        if (errno != EADDRINUSE)
            return Claim::First;
        const int client = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
        if (client < 0)
            return Claim::Running;
        if (::connect(client, reinterpret_cast<const sockaddr *>(&name), length) == 0) {
            if (isOurs(client)) {
                m_runningOne = client;
                return Claim::Running;
            }
            ::close(client);
            return Claim::Foreign;
        }
        ::close(client);
        QThread::msleep(50);
    }
    // Held but never answering: as good as running, and never two copies.
    return Claim::Running;
}

bool SingleApplication::claimLockFile(const QString &uniqueKey) {
    const std::string folder = platform::settingsFolder();
    platform::makeDirectoryChain(folder);
    const QByteArray path = QFile::encodeName(QString::fromStdString(folder) + uniqueKey + ".lock");
    // No link is followed: a planted link must not make us create or lock another file.
    m_lockFile = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_lockFile < 0)
        return true; // cannot tell; run as the first copy
    if (flock(m_lockFile, LOCK_EX | LOCK_NB) == 0)
        return true;
    ::close(m_lockFile);
    m_lockFile = -1;
    return false;
}

bool SingleApplication::postToRunningInstance(const QString &message) {
    if (!m_running || m_runningOne < 0)
        return false;
    const QByteArray bytes = message.toUtf8().left(kMessageLimit);
    const bool sent = ::send(m_runningOne, bytes.constData(),
                             static_cast<std::size_t>(bytes.size()), MSG_NOSIGNAL) == bytes.size();
    ::close(m_runningOne);
    m_runningOne = -1;
    return sent;
}

void SingleApplication::acceptConnections() {
    for (;;) {
        const int descriptor =
            ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (descriptor < 0)
            return;
        // Another user's program may knock too; it is neither read nor answered.
        if (!isOurs(descriptor) || m_connections.size() >= kPendingLimit) {
            ::close(descriptor);
            continue;
        }
        auto *notifier = new QSocketNotifier(descriptor, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, descriptor] { readConnection(descriptor); });
        m_connections.insert(descriptor, notifier);
        readConnection(descriptor);
    }
}

void SingleApplication::readConnection(int descriptor) {
    QByteArray bytes(kMessageLimit, Qt::Uninitialized);
    const ssize_t got = ::recv(descriptor, bytes.data(), kMessageLimit, MSG_DONTWAIT);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR))
        return; // connected, nothing sent yet
    closeConnection(descriptor);
    // A copy that only looked, without a message, hangs up with nothing (0).
    if (got > 0) {
        bytes.truncate(static_cast<int>(got));
        emit messageAvailable(QString::fromUtf8(bytes));
    }
}

void SingleApplication::closeConnection(int descriptor) {
    if (QSocketNotifier *notifier = m_connections.take(descriptor)) {
        notifier->setEnabled(false);
        notifier->deleteLater();
    }
    ::close(descriptor);
}

void SingleApplication::checkForMessage() {
    if (m_listener >= 0)
        acceptConnections();
    const QList<int> open = m_connections.keys();
    for (int descriptor : open)
        if (m_connections.contains(descriptor))
            readConnection(descriptor);
}
