/*
 * Forwards messages to one process-wide sink, held in an atomic pointer because worker threads log
 * too.
 */
#include "services/ServiceLog.h"

#include <atomic>

namespace services {

namespace {
std::atomic<ServiceLog::Sink> g_sink{nullptr};
}

void ServiceLog::setSink(Sink sink) {
    g_sink.store(sink);
}

void ServiceLog::write(const char *message) {
    Sink sink = g_sink.load();
    if (sink != nullptr && message != nullptr) {
        sink(message);
    }
}

} // namespace services
