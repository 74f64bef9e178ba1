#pragma once
// The version check off the GUI thread. A check can take the whole transfer time-out (or longer
// while a host name does not resolve), so it runs on a worker of its own and its outcome comes
// back as a queued signal. Destroying the checker never waits for the worker: a check still
// running ends on its own and its outcome is dropped. The workers are owned here and joined
// once ended; the program waits for them at quit (finishAll) with a bound.
#include "services/HttpClient.h"
#include "services/ServiceSettings.h"

#include <QMetaType>
#include <QObject>

#include <memory>

namespace services {

struct VersionCheckOutcome {
    int showAlways = 0;
    int code = -2;      // checkVersion's result: 0, or -1 .. -4
    int needUpdate = 0; // the engine flag this check leads to
    bool opensPrompt = false;
    UpdateOffer offer; // what the prompt shows (filled when the check succeeded)
};

class AsyncVersionCheck : public QObject {
    Q_OBJECT
public:
    // Reads the service settings from the program's config.ini.
    explicit AsyncVersionCheck(QObject *parent = nullptr);
    AsyncVersionCheck(ServiceSettings settings, QObject *parent = nullptr);
    ~AsyncVersionCheck() override;

    // Starts a check: showAlways 0 is the start-up check (with its log lines), 1 the check the
    // user asked for. False, and nothing started, while a check of this object runs.
    bool start(int showAlways);
    bool running() const { return m_running; }

    // Waits up to timeoutMs for every check still on its way, also those of checkers already
    // destroyed (at quit, so no transfer is cut off by the process ending). True when none is left.
    static bool finishAll(int timeoutMs);

signals:
    // Delivered on the thread this object lives on.
    void finished(const services::VersionCheckOutcome &outcome);

private:
    struct Link;
    void deliver(const VersionCheckOutcome &outcome);

    ServiceSettings m_settings;
    std::shared_ptr<Link> m_link;
    bool m_running = false;
};

} // namespace services

Q_DECLARE_METATYPE(services::VersionCheckOutcome)
