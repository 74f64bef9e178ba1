#pragma once
// Runs version checks off the GUI thread and opens the update prompt when a check says so. The
// studio window starts the start-up check and takes the update flag from needUpdateKnown (the
// title bar's badge, the settings dialog's label); the settings dialog's update button asks for
// a check of its own.
#include "services/AsyncVersionCheck.h"
#include "ui/services/update_widget.h"

#include <QObject>
#include <QPointer>

class VersionPrompter : public QObject {
    Q_OBJECT
public:
    explicit VersionPrompter(QObject *parent = nullptr);
    VersionPrompter(services::ServiceSettings settings, QObject *parent = nullptr);

    // The last prompt opened by this object while it is open (null otherwise).
    update_widget *prompt() const { return m_prompt; }
    bool checking() const;

public slots:
    // The start-up check: silent unless the service wants the prompt; reports needUpdateKnown.
    void startupCheck();
    // The check the user asked for: the prompt opens after any successful check; a failed
    // check shows nothing. A press while a check runs starts no second one.
    void userCheck();

signals:
    // The update flag of this run, from the start-up check (0 when it failed).
    void needUpdateKnown(int needUpdate);
    // Any check ended (the prompt, if any, is already open).
    void checkFinished(const services::VersionCheckOutcome &outcome);

private:
    void onFinished(const services::VersionCheckOutcome &outcome);

    services::AsyncVersionCheck *m_startup;
    services::AsyncVersionCheck *m_user;
    QPointer<update_widget> m_prompt;
};
