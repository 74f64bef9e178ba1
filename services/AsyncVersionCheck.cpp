#include "services/AsyncVersionCheck.h"

#include "platform/ThreadName.h"
#include "services/VersionCheck.h"

#include <QMetaObject>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace services {

namespace {
// Checks on their way, over all checkers.
std::mutex g_workersMutex;
std::condition_variable g_workersEnded;
int g_workers = 0;

void workerEnded() {
    std::lock_guard<std::mutex> lock(g_workersMutex);
    --g_workers;
    g_workersEnded.notify_all();
}
} // namespace

bool AsyncVersionCheck::finishAll(int timeoutMs) {
    std::unique_lock<std::mutex> lock(g_workersMutex);
    return g_workersEnded.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [] { return g_workers == 0; });
}

// What the worker shares with its checker: the checker may be gone by the time the worker ends,
// so the worker reaches it only through this link, under its lock.
struct AsyncVersionCheck::Link {
    std::mutex mutex;
    AsyncVersionCheck *owner = nullptr;
};

// The settings are read here, on the thread that owns the settings file, never on a worker.
AsyncVersionCheck::AsyncVersionCheck(QObject *parent)
    : AsyncVersionCheck(ServiceSettings::load(ServiceSettings::defaultConfigFile()), parent) {}

AsyncVersionCheck::AsyncVersionCheck(ServiceSettings settings, QObject *parent)
    : QObject(parent), m_settings(std::move(settings)) {
    qRegisterMetaType<VersionCheckOutcome>("services::VersionCheckOutcome");
}

AsyncVersionCheck::~AsyncVersionCheck() {
    if (m_link) {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->owner = nullptr;
    }
}

bool AsyncVersionCheck::start(int showAlways) {
    if (m_running) {
        return false;
    }
    if (m_link) {
        std::lock_guard<std::mutex> lock(m_link->mutex);
        m_link->owner = nullptr;
    }
    m_link = std::make_shared<Link>();
    m_link->owner = this;
    m_running = true;
    const ServiceSettings settings = m_settings;
    {
        std::lock_guard<std::mutex> lock(g_workersMutex);
        ++g_workers;
    }
    std::thread([link = m_link, settings, showAlways] {
        platform::nameThisThread("vh-version-chk");
        HttpClient client(settings);
        VersionCheckOutcome outcome;
        outcome.showAlways = showAlways;
        client.setPromptOpener([&outcome](const UpdateOffer &offer) {
            outcome.opensPrompt = true;
            outcome.offer = offer;
        });
        if (showAlways == 0) {
            outcome.needUpdate = VersionCheck::startupCheck(client, &outcome.code);
        } else {
            outcome.code = client.checkVersion(showAlways);
            outcome.needUpdate =
                VersionCheck::needUpdate(outcome.code, client.versionResult.result);
        }
        if (outcome.code == 0 && !outcome.opensPrompt) {
            outcome.offer = UpdateOffer{client.maxVersion, client.versionResult.result,
                                        client.content, client.url};
        }
        {
            // Posting under the lock: the checker cannot be destroyed half-way through the
            // post, and Qt drops a posted call whose receiver is destroyed before it runs.
            std::lock_guard<std::mutex> lock(link->mutex);
            if (link->owner != nullptr) {
                AsyncVersionCheck *owner = link->owner;
                QMetaObject::invokeMethod(
                    owner, [owner, outcome] { owner->deliver(outcome); }, Qt::QueuedConnection);
            }
        }
        workerEnded();
    }).detach();
    return true;
}

void AsyncVersionCheck::deliver(const VersionCheckOutcome &outcome) {
    m_running = false;
    emit finished(outcome);
}

} // namespace services
