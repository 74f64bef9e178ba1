/*
 * Requests all slides at the start and then publishes one per timer step. The loader answers by
 * ticket; m_tickets turns that into a list position, under which onLoaded keeps the slide or
 * onUnreadable marks it as skipped. If a step comes before its slide, m_waitingFor holds the
 * position and the loader's answer completes the step. Starting and stopping both cancel the
 * requests and clear this state.
 */
#include "ui/sources/SlideShow.h"

#include "engine/StudioControl.h"
#include "ui/sources/PictureLoader.h"
#include "ui/sources/SlideFit.h"

#include <QFileInfo>

SlideShow::SlideShow(StudioControl &session, QObject *parent)
    : QObject(parent), m_session(session), m_loader(new PictureLoader(this)) {
    m_timer.setInterval(kIntervalMs);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, &SlideShow::getCurrentCapturedScreen);
    connect(m_loader, &PictureLoader::loaded, this, &SlideShow::onLoaded);
    connect(m_loader, &PictureLoader::unreadable, this, &SlideShow::onUnreadable);
}

SlideShow::~SlideShow() = default;

void SlideShow::startPic(const QList<QString> &paths) {
    m_loader->cancelAll();
    m_tickets.clear();
    m_slides.clear();
    m_unreadable.clear();
    m_waitingFor = -1;
    m_index = 0;
    m_paths = paths;
    // Each entry has its own ticket, so a file listed twice fills two positions.
    for (int position = 0; position < m_paths.size(); ++position)
        m_tickets.insert(m_loader->request(m_paths.at(position), SlideFit::kSlide), position);
    m_timer.start();
    emit started();
}

void SlideShow::stopPic() {
    if (!m_timer.isActive())
        return;
    m_timer.stop();
    m_loader->cancelAll();
    m_tickets.clear();
    m_slides.clear();
    m_unreadable.clear();
    m_waitingFor = -1;
    emit stopped();
}

void SlideShow::getCurrentCapturedScreen() {
    if (m_paths.isEmpty())
        return;
    // A picture that cannot be read takes no turn: the next one goes out in its place.
    int position = m_index % m_paths.size();
    // Bounded by the list length, so a list without a readable picture ends the search. With three
    // pictures and position 1 unreadable, index 1 moves on to 2.
    for (int tries = 0; tries < m_paths.size() && m_unreadable.contains(position); ++tries) {
        ++m_index;
        position = m_index % m_paths.size();
    }
    ++m_index;
    if (m_unreadable.contains(position) || !QFileInfo::exists(m_paths.at(position)))
        return;
    const auto slide = m_slides.constFind(position);
    if (slide == m_slides.constEnd()) {
        // Still being read: it goes out as soon as it is ready.
        m_waitingFor = position;
        return;
    }
    // Withdraws an older wait, so a slide that arrives late is stored but not shown out of turn.
    m_waitingFor = -1;
    publish(position, *slide);
}

void SlideShow::onUnreadable(quint64 ticket, const QString &path) {
    const auto found = m_tickets.constFind(ticket);
    if (found == m_tickets.constEnd() || !m_timer.isActive())
        return;
    const int position = *found;
    m_tickets.erase(found);
    m_unreadable.insert(position);
    emit slideUnreadable(path);
    if (position == m_waitingFor) {
        // Its turn has come already: the next picture takes it now.
        m_waitingFor = -1;
        // m_index already points past the failed position, so this step takes the following one.
        getCurrentCapturedScreen();
    }
}

void SlideShow::onLoaded(quint64 ticket, const QImage &slide) {
    const auto found = m_tickets.constFind(ticket);
    // The loader also sends a white picture for an unreadable file; onUnreadable has removed that
    // ticket, so the picture is dropped here.
    if (found == m_tickets.constEnd() || !m_timer.isActive())
        return;
    const int position = *found;
    m_tickets.erase(found);
    m_slides.insert(position, slide);
    if (position == m_waitingFor) {
        m_waitingFor = -1;
        publish(position, slide);
    }
}

void SlideShow::publish(int position, const QImage &slide) {
    m_current = slide;
    m_session.sources().publishStill(slide);
    emit slideShown(m_paths.at(position), slide);
}
