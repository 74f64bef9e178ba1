#pragma once
// Asks the desktop for a screen picture through the ScreenCast portal of xdg-desktop-portal:
// the user picks a monitor or a window in the desktop's own dialog, and the answer is a PipeWire
// node together with a connection to the daemon that may read it. This is the only way a
// program sees the screen on Wayland.
//
// Every portal call answers twice: the call returns a request object at once, and the result
// comes later as that object's Response signal (after the dialog). The steps run one after
// the other on the thread that owns this object and end in started() or failed().
//
// With a restore token from an earlier run the desktop may skip the dialog; the token of this
// run is handed out with started() to be kept for the next.
#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariantMap>

#include <string>

class PortalScreenCast : public QObject {
    Q_OBJECT
public:
    // The portal's own numbers for what the user may pick.
    enum SourceType : uint { Monitor = 1, Window = 2 };
    // Ask the desktop to remember the choice until the user revokes it.
    static constexpr uint kPersistUntilRevoked = 2;

    // What the user picked. Position and size are in the desktop's layout coordinates when the
    // portal says them (monitors); a window has no position.
    //
    // sourceType is what the stream is: a monitor whenever only monitors were asked for or the
    // answer carries a position, whatever the back end's own source_type says (some report
    // monitors as windows). reportedSourceType keeps the back end's word, for the log.
    struct Stream {
        quint32 nodeId = 0;
        uint sourceType = Monitor;
        uint reportedSourceType = Monitor;
        bool hasPosition = false;
        QPoint position;
        QSize size;
    };

    explicit PortalScreenCast(QDBusConnection bus = QDBusConnection::sessionBus(),
                              QObject *parent = nullptr);
    ~PortalScreenCast() override;

    // Begins the steps; the dialog shows unless the token lets the desktop skip it. A second
    // call while running is ignored.
    void start(const QString &restoreToken);
    // Ends the session (the desktop stops sharing). Safe at any time.
    void close();
    bool isActive() const { return m_step != Step::Idle; }

    // After started(): the picked stream, and a new connection to the PipeWire daemon that may
    // read it (a file descriptor the caller owns; -1 when there is none).
    Stream stream() const { return m_stream; }
    int takePipeWireFd();

signals:
    void started(const QString &restoreToken);
    // The user cancelled, the portal is missing or refused; `why` is a sentence for the user.
    void failed(const QString &why);
    // The desktop ended the sharing (the user stopped it from the desktop's own controls).
    void closed();

private slots:
    void onResponse(uint response, const QVariantMap &results);
    void onSessionClosed();

private:
    enum class Step { Idle, Types, Creating, Selecting, Starting, Opening, Running };

    void askSourceTypes();
    void createSession();
    void selectSources();
    void startCast();
    void openRemote();
    // Calls a portal method that answers through a request object.
    void callWithRequest(const QString &method, QList<QVariant> arguments, QVariantMap options);
    void fail(const QString &why);
    void unsubscribeRequest();
    // One log line of the stream: what it is, where, and what the back end itself said.
    std::string describeStream() const;
    QString newToken();

    QDBusConnection m_bus;
    Step m_step = Step::Idle;
    QString m_restoreToken;
    uint m_types = Monitor | Window;
    QString m_sessionHandle;
    QString m_requestPath;
    Stream m_stream;
    int m_pipeWireFd = -1;
    int m_tokenCount = 0;
};
