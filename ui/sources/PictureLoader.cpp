#include "ui/sources/PictureLoader.h"

#include "ui/sources/SlideFit.h"

#include <QMetaObject>

PictureLoader::PictureLoader(QObject *parent) : QObject(parent) {
    // One file at a time: decoding is heavy and the order of the list matters.
    m_pool.setMaxThreadCount(1);
}

PictureLoader::~PictureLoader() {
    cancelAll();
    m_pool.clear();
    m_pool.waitForDone();
}

quint64 PictureLoader::request(const QString &path, const QSize &box) {
    const quint64 ticket = m_nextTicket++;
    m_pool.start([this, ticket, path, box] {
        if (ticket < m_cancelledBelow)
            return;
        const QImage picture = SlideFit::read(path, box);
        const QImage fitted = SlideFit::fit(picture, box);
        if (ticket < m_cancelledBelow)
            return;
        const bool readable = !picture.isNull();
        QMetaObject::invokeMethod(
            this,
            [this, ticket, fitted, readable, path] {
                if (ticket < m_cancelledBelow)
                    return;
                if (!readable)
                    emit unreadable(ticket, path);
                emit loaded(ticket, fitted);
            },
            Qt::QueuedConnection);
    });
    return ticket;
}

void PictureLoader::cancelAll() {
    m_cancelledBelow = m_nextTicket.load();
}

void PictureLoader::waitForIdle() {
    m_pool.waitForDone();
}
