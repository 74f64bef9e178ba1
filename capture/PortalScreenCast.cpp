/*
 * Drives the ScreenCast portal through a chain of asynchronous D-Bus calls, where handling one
 * answer issues the next call. m_step names the answer being waited for, and late answers are
 * checked against it. CreateSession, SelectSources and Start go through callWithRequest() and come
 * back in onResponse(); the source types and the PipeWire descriptor arrive as plain call replies.
 * The session handle, the request path and the descriptor are what a run holds, and close() gives
 * them up and returns to Idle. Errors in a step go through fail(), which closes before it tells
 * the owner.
 */
#include "capture/PortalScreenCast.h"

#include "platform/Log.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusUnixFileDescriptor>
#include <QRandomGenerator>

#include <fcntl.h>
#include <unistd.h>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenCast = QStringLiteral("org.freedesktop.portal.ScreenCast");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
const QString kSession = QStringLiteral("org.freedesktop.portal.Session");
// The portal's answer codes in Response.
constexpr uint kResponseSuccess = 0;
constexpr uint kResponseCancelled = 1;

// An (ii) pair of a stream's properties.
bool readPair(const QVariant &value, int *first, int *second) {
    // A property missing from the map arrives as an invalid QVariant and ends here, leaving the
    // caller's numbers untouched.
    if (!value.canConvert<QDBusArgument>())
        return false;
    // Must stay const: QDBusArgument picks its reading overloads of beginStructure() and
    // endStructure() by constness, the others write.
    const QDBusArgument argument = value.value<QDBusArgument>();
    argument.beginStructure();
    argument >> *first >> *second;
    argument.endStructure();
    return true;
}

} // namespace

PortalScreenCast::PortalScreenCast(QDBusConnection bus, QObject *parent)
    : QObject(parent), m_bus(std::move(bus)) {}

PortalScreenCast::~PortalScreenCast() {
    close();
}

// The counter keeps tokens of this object apart, the random part (0 to 16777215) those of other
// objects on the same connection. The result, such as "vh1_48213", has only letters, digits and an
// underscore, because it becomes an element of an object path.
QString PortalScreenCast::newToken() {
    return QStringLiteral("vh%1_%2")
        .arg(++m_tokenCount)
        .arg(QRandomGenerator::global()->generate() & 0xffffff);
}

// Ownership moves to the caller: with -1 stored, close() cannot close a descriptor that was handed
// out, and a second call returns -1.
int PortalScreenCast::takePipeWireFd() {
    const int fd = m_pipeWireFd;
    m_pipeWireFd = -1;
    return fd;
}

void PortalScreenCast::start(const QString &restoreToken) {
    if (m_step != Step::Idle)
        return;
    // This failure is emitted before start() returns, so the owner must have connected to failed()
    // beforehand.
    if (!m_bus.isConnected()) {
        fail(tr("没有会话总线（D-Bus），无法请求桌面画面。"));
        return;
    }
    m_restoreToken = restoreToken;
    // The size is written only when the portal gives one, so a value from an earlier run would
    // otherwise survive.
    m_stream = Stream();
    askSourceTypes();
}

// Emits nothing and may run in any step, since each resource is released only if it is held. A
// descriptor nobody took is closed here too.
void PortalScreenCast::close() {
    unsubscribeRequest();
    if (!m_sessionHandle.isEmpty()) {
        // Unsubscribed before Close is sent, so ending the session ourselves does not come back as
        // onSessionClosed().
        m_bus.disconnect(kService, m_sessionHandle, kSession, QStringLiteral("Closed"), this,
                         SLOT(onSessionClosed()));
        // NoBlock sends the message without waiting for a reply, which also keeps the destructor
        // from hanging on the portal.
        m_bus.call(QDBusMessage::createMethodCall(kService, m_sessionHandle, kSession,
                                                  QStringLiteral("Close")),
                   QDBus::NoBlock);
        m_sessionHandle.clear();
    }
    if (m_pipeWireFd >= 0)
        ::close(m_pipeWireFd);
    m_pipeWireFd = -1;
    m_step = Step::Idle;
}

// By the time failed() is emitted the step is Idle again, so a receiver may call start() from its
// slot. Callers return right after this, as the run's state is gone.
void PortalScreenCast::fail(const QString &why) {
    writeLog("screen cast: " + why.toStdString());
    close();
    emit failed(why);
}

void PortalScreenCast::askSourceTypes() {
    m_step = Step::Types;
    QDBusMessage get = QDBusMessage::createMethodCall(
        kService, kPath, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    get << kScreenCast << QStringLiteral("AvailableSourceTypes");
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(get), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        // close() may have run while the call was pending; its answer must then not start a
        // session.
        if (m_step != Step::Types)
            return;
        const QDBusPendingReply<QDBusVariant> reply = *w;
        if (reply.isError()) {
            fail(tr("桌面没有提供屏幕共享服务（xdg-desktop-portal）：%1")
                     .arg(reply.error().message()));
            return;
        }
        // Only what the desktop offers may be asked for; asking more is refused.
        m_types = reply.value().variant().toUInt() & (Monitor | Window);
        // The mask keeps the bits this class knows: an offer of 5 leaves 1, monitors only, while
        // an offer of 4 leaves 0 and ends the run.
        if (m_types == 0) {
            fail(tr("桌面的屏幕共享服务不提供屏幕或窗口画面。"));
            return;
        }
        createSession();
    });
}

// Set m_step before calling this, as the error handler below compares against it. Only a refused
// call is handled here; the real result reaches onResponse() through the subscription made before
// the call is sent.
void PortalScreenCast::callWithRequest(const QString &method, QList<QVariant> arguments,
                                       QVariantMap options) {
    // The request object's path is known before the call, so its answer cannot be missed.
    const QString token = newToken();
    options.insert(QStringLiteral("handle_token"), token);
    // The portal builds the path from the caller's unique bus name without its colon and with dots
    // as underscores: ":1.42" becomes "1_42", giving ".../request/1_42/<token>".
    QString sender = m_bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    m_requestPath =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    m_bus.connect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    QDBusMessage call = QDBusMessage::createMethodCall(kService, kPath, kScreenCast, method);
    arguments.append(options);
    call.setArguments(arguments);
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    // Copied now because the Response signal may advance m_step before the call's own reply is
    // handled; an error belonging to a step already left is then ignored.
    const Step step = m_step;
    connect(
        watcher, &QDBusPendingCallWatcher::finished, this,
        [this, step, method](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<QDBusObjectPath> reply = *w;
            if (m_step == step && reply.isError())
                fail(tr("屏幕共享服务拒绝了请求（%1：%2）").arg(method, reply.error().message()));
        });
}

void PortalScreenCast::unsubscribeRequest() {
    if (m_requestPath.isEmpty())
        return;
    // The arguments must match those of the connect() in callWithRequest(), or the subscription
    // stays. Clearing the path afterwards makes a repeated call harmless.
    m_bus.disconnect(kService, m_requestPath, kRequest, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_requestPath.clear();
}

void PortalScreenCast::createSession() {
    m_step = Step::Creating;
    QVariantMap options;
    // Names the session, while callWithRequest() adds a separate token that names the request.
    options.insert(QStringLiteral("session_handle_token"), newToken());
    callWithRequest(QStringLiteral("CreateSession"), {}, options);
}

void PortalScreenCast::selectSources() {
    m_step = Step::Selecting;
    QVariantMap options;
    options.insert(QStringLiteral("types"), m_types);
    options.insert(QStringLiteral("multiple"), false);
    options.insert(QStringLiteral("persist_mode"), kPersistUntilRevoked);
    if (!m_restoreToken.isEmpty())
        options.insert(QStringLiteral("restore_token"), m_restoreToken);
    // The handle is wrapped as QDBusObjectPath because D-Bus distinguishes object paths from
    // strings, and the portal expects the former.
    callWithRequest(QStringLiteral("SelectSources"),
                    {QVariant::fromValue(QDBusObjectPath(m_sessionHandle))}, options);
}

void PortalScreenCast::startCast() {
    m_step = Step::Starting;
    callWithRequest(QStringLiteral("Start"),
                    {QVariant::fromValue(QDBusObjectPath(m_sessionHandle)), QString()}, {});
}

// The last call returns its descriptor directly in the reply, so it needs no request object and
// does not pass through onResponse().
void PortalScreenCast::openRemote() {
    m_step = Step::Opening;
    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kScreenCast, "OpenPipeWireRemote");
    call << QVariant::fromValue(QDBusObjectPath(m_sessionHandle)) << QVariantMap();
    auto *watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
        w->deleteLater();
        if (m_step != Step::Opening)
            return;
        const QDBusPendingReply<QDBusUnixFileDescriptor> reply = *w;
        if (reply.isError() || !reply.value().isValid()) {
            fail(tr("屏幕共享服务没有给出画面连接（%1）")
                     .arg(reply.isError() ? reply.error().message() : tr("无效")));
            return;
        }
        // The reply's descriptor closes with the reply; ours is a copy.
        m_pipeWireFd = fcntl(reply.value().fileDescriptor(), F_DUPFD_CLOEXEC, 3);
        // The copy is numbered 3 or higher, clear of the standard streams, and closes on exec. A
        // negative result means it could not be made.
        if (m_pipeWireFd < 0) {
            fail(tr("无法接收画面连接。"));
            return;
        }
        // Set before the signal, so that isActive(), stream() and takePipeWireFd() already hold in
        // a slot of started(). The token sent along is the one from this run's Start answer.
        m_step = Step::Running;
        writeLog(describeStream());
        emit started(m_restoreToken);
    });
}

// Gives, for example, "screen cast: PipeWire node 52, a monitor at 1920,0 of 2560x1440 (asked for
// monitors; the desktop's source_type 1)". Position and size are left out when unknown.
std::string PortalScreenCast::describeStream() const {
    std::string text = "screen cast: PipeWire node " + std::to_string(m_stream.nodeId) +
                       (m_stream.sourceType == Window ? ", a window" : ", a monitor");
    if (m_stream.hasPosition)
        text += " at " + std::to_string(m_stream.position.x()) + "," +
                std::to_string(m_stream.position.y());
    if (!m_stream.size.isEmpty())
        text += " of " + std::to_string(m_stream.size.width()) + "x" +
                std::to_string(m_stream.size.height());
    text += " (asked for " +
            std::string(m_types == Monitor  ? "monitors"
                        : m_types == Window ? "windows"
                                            : "monitors or windows") +
            "; the desktop's source_type " + std::to_string(m_stream.reportedSourceType) + ")";
    return text;
}

void PortalScreenCast::onResponse(uint response, const QVariantMap &results) {
    // Must come first: a request answers once, and the next step stores its own path in
    // m_requestPath, which a later unsubscribe would remove instead.
    unsubscribeRequest();
    if (response != kResponseSuccess) {
        fail(response == kResponseCancelled ? tr("已取消屏幕共享。") : tr("屏幕共享没有开始。"));
        return;
    }
    switch (m_step) {
    case Step::Creating:
        m_sessionHandle = results.value(QStringLiteral("session_handle")).toString();
        if (m_sessionHandle.isEmpty()) {
            fail(tr("屏幕共享服务没有建立会话。"));
            return;
        }
        m_bus.connect(kService, m_sessionHandle, kSession, QStringLiteral("Closed"), this,
                      SLOT(onSessionClosed()));
        selectSources();
        return;
    case Step::Selecting:
        startCast();
        return;
    case Step::Starting: {
        const QVariant streams = results.value(QStringLiteral("streams"));
        bool found = false;
        if (streams.canConvert<QDBusArgument>()) {
            const QDBusArgument list = streams.value<QDBusArgument>();
            list.beginArray();
            // The loop runs to the end of the array even after a stream was found, reading each
            // entry whole so that the cursor stays in step.
            while (!list.atEnd()) {
                quint32 node = 0;
                QVariantMap properties;
                list.beginStructure();
                list >> node >> properties;
                list.endStructure();
                if (found)
                    continue; // one source was asked for; a second is not ours to show
                // Node 0 does not count as a stream, so the next entry may still overwrite what is
                // stored below.
                found = node != 0;
                m_stream.nodeId = node;
                m_stream.reportedSourceType =
                    properties.value(QStringLiteral("source_type"), uint(Monitor)).toUInt();
                int x = 0, y = 0, width = 0, height = 0;
                m_stream.hasPosition =
                    readPair(properties.value(QStringLiteral("position")), &x, &y);
                m_stream.position = QPoint(x, y);
                if (readPair(properties.value(QStringLiteral("size")), &width, &height))
                    m_stream.size = QSize(width, height);
                // Only monitor streams have a place in the layout.
                const bool window = m_stream.reportedSourceType == Window &&
                                    (m_types & Window) != 0 && !m_stream.hasPosition;
                // With both types asked for, source_type 2 without a position gives Window; the
                // same answer with a position, or when only monitors were asked for, gives
                // Monitor.
                m_stream.sourceType = window ? Window : Monitor;
            }
            list.endArray();
        }
        if (!found) {
            fail(tr("屏幕共享服务没有给出画面。"));
            return;
        }
        // A desktop without persistence gives no token; the old one is then of no use.
        m_restoreToken = results.value(QStringLiteral("restore_token")).toString();
        openRemote();
        return;
    }
    default:
        return; // an answer to a request that is no longer ours
    }
}

void PortalScreenCast::onSessionClosed() {
    // Cleared first so that close() sends no Close to a session that has already ended.
    m_sessionHandle.clear();
    // Read before close(), which resets the step to Idle.
    const bool wasRunning = m_step == Step::Running;
    close();
    if (wasRunning)
        emit closed();
}
