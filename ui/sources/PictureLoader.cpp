#include "ui/sources/PictureLoader.h"

#include "platform/Log.h"
#include "ui/sources/SlideFit.h"

#include <QMetaObject>
#include <QThreadPool>

#include <mutex>

struct PictureLoader::Shared {
    std::mutex lock;
    PictureLoader *owner; // null once the loader is gone
    std::atomic<quint64> cancelledBelow{0};
};

constexpr int PictureLoader::kEndWaitMilliseconds;

PictureLoader::PictureLoader(QObject *parent)
    : QObject(parent), m_shared(std::make_shared<Shared>()), m_pool(new QThreadPool) {
    m_shared->owner = this;
    // One file at a time: decoding is heavy and the order of the list matters.
    m_pool->setMaxThreadCount(1);
}

PictureLoader::~PictureLoader() {
    cancelAll();
    {
        std::lock_guard<std::mutex> guard(m_shared->lock);
        m_shared->owner = nullptr;
    }
    m_pool->clear();
    if (m_pool->waitForDone(kEndWaitMilliseconds)) {
        delete m_pool;
        return;
    }
    // The pool's own end would wait for the read without a bound: it is left to the process,
    // and its last task reports to no one.
    writeLog("picture loader: a picture file is still being read; not waiting for it");
}

quint64 PictureLoader::request(const QString &path, const QSize &box) {
    const quint64 ticket = m_nextTicket++;
    std::shared_ptr<Shared> shared = m_shared;
    m_pool->start([shared, ticket, path, box] {
        if (ticket < shared->cancelledBelow)
            return;
        const QImage picture = SlideFit::read(path, box);
        const QImage fitted = SlideFit::fit(picture, box);
        std::lock_guard<std::mutex> guard(shared->lock);
        PictureLoader *owner = shared->owner;
        if (owner == nullptr || ticket < shared->cancelledBelow)
            return;
        const bool readable = !picture.isNull();
        QMetaObject::invokeMethod(
            owner,
            [owner, ticket, fitted, readable, path] {
                if (ticket < owner->m_shared->cancelledBelow)
                    return;
                if (!readable)
                    emit owner->unreadable(ticket, path);
                emit owner->loaded(ticket, fitted);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void PictureLoader::cancelAll() {
    m_shared->cancelledBelow = m_nextTicket.load();
}

void PictureLoader::waitForIdle() {
    m_pool->waitForDone();
}
