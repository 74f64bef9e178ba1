/*
 * Runs one blocking feedback post on a worker thread and turns its result into a message with 1
 * for success or 0 for failure. Input and settings must be set while no run is going, because run
 * reads them without a lock. Constructor and destructor keep a list of live objects, so finishAll
 * also reaches threads that have outlived their dialog.
 */
#include "ui/services/SubmitThread.h"

#include "services/HttpClient.h"

#include <QDeadlineTimer>
#include <QFile>

#include <algorithm>
#include <vector>

namespace {
// Every submission object alive, so quitting can wait for those still sending (GUI thread only).
std::vector<SubmitThread *> &liveThreads() {
    static std::vector<SubmitThread *> threads;
    return threads;
}
} // namespace

// The settings are read here, on the thread that owns the settings file, never on the worker.
SubmitThread::SubmitThread(QObject *parent)
    : QThread(parent),
      m_settings(services::ServiceSettings::load(services::ServiceSettings::defaultConfigFile())) {
    liveThreads().push_back(this);
}

SubmitThread::~SubmitThread() {
    auto &threads = liveThreads();
    // Leaves the list before waiting; a QThread must not be destroyed while it runs.
    threads.erase(std::remove(threads.begin(), threads.end(), this), threads.end());
    wait();
}

void SubmitThread::setInput(const QString &contact, const QString &content,
                            const QString &picturePath) {
    m_contact = contact;
    m_content = content;
    m_picturePath = picturePath;
}

void SubmitThread::setServiceSettings(const services::ServiceSettings &settings) {
    m_settings = settings;
}

bool SubmitThread::finishAll(int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    bool allEnded = true;
    // All waits share one deadline: if the first takes 2000 of 3000 ms, 1000 remain. wait stands
    // left of && so it is called even after an earlier timeout.
    for (SubmitThread *thread : liveThreads())
        allEnded = thread->wait(deadline) && allEnded;
    return allEnded;
}

void SubmitThread::run() {
    services::HttpClient client(m_settings);
    services::FeedbackRequest request;
    request.contact = m_contact.toStdString();
    request.content = m_content.toStdString();
    request.picturePath = QFile::encodeName(m_picturePath).toStdString();
    const int result = client.postFeedback(request);
    if (result == 0)
        emit triggerMessage(tr("反馈提交成功!"), 1);
    else
        emit triggerMessage(tr("反馈提交失败!"), 0);
}
