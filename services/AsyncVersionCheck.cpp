#include "services/AsyncVersionCheck.h"

#include "platform/ThreadName.h"
#include "services/VersionCheck.h"

#include <QMetaObject>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace services {

namespace {
// Checks on their way, over all checkers. The threads belong to this registry, which joins each
// one once it has ended (at the next start or when quitting waits for them); a check the quit
// could not wait for is the only one left to end with the process.
struct Workers {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::thread> threads;
    std::vector<std::thread::id> finished;
    int running = 0;
};

Workers &workers() {
    static Workers *registry = new Workers; // outlives every thread it owns
    return *registry;
}

void workerEnded() {
    Workers &w = workers();
    std::lock_guard<std::mutex> lock(w.mutex);
    --w.running;
    w.finished.push_back(std::this_thread::get_id());
    w.ended.notify_all();
}

// Joins the threads that have ended; the caller holds the registry's lock.
void joinFinished(Workers &w) {
    for (auto it = w.threads.begin(); it != w.threads.end();) {
        const auto done = std::find(w.finished.begin(), w.finished.end(), it->get_id());
        if (done == w.finished.end()) {
            ++it;
            continue;
        }
        w.finished.erase(done);
        it->join();
        it = w.threads.erase(it);
    }
}
} // namespace

bool AsyncVersionCheck::finishAll(int timeoutMs) {
    Workers &w = workers();
    std::unique_lock<std::mutex> lock(w.mutex);
    const bool allEnded = w.ended.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                           [&w] { return w.running == 0; });
    joinFinished(w);
    return allEnded;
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
    Workers &w = workers();
    std::lock_guard<std::mutex> registryLock(w.mutex);
    joinFinished(w);
    ++w.running;
    w.threads.emplace_back([link = m_link, settings, showAlways] {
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
    });
    return true;
}

void AsyncVersionCheck::deliver(const VersionCheckOutcome &outcome) {
    m_running = false;
    emit finished(outcome);
}

} // namespace services
