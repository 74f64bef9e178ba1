#pragma once
// Sends one feedback (picture upload first when there is one) on a thread of its own and
// reports the outcome once with triggerMessage. It works on copies of the dialog's input and
// touches no widget.
#include "services/ServiceSettings.h"

#include <QString>
#include <QThread>

class SubmitThread : public QThread {
    Q_OBJECT
public:
    explicit SubmitThread(QObject *parent = nullptr);
    ~SubmitThread() override;

    // Set before each start.
    void setInput(const QString &contact, const QString &content, const QString &picturePath);
    // Service settings to use instead of the program's config.ini.
    void setServiceSettings(const services::ServiceSettings &settings);

    // Waits up to timeoutMs in all for every submission still sending (at quit). True when none
    // is left.
    static bool finishAll(int timeoutMs);

signals:
    void triggerMessage(QString message, int ok);

protected:
    void run() override;

private:
    QString m_contact;
    QString m_content;
    QString m_picturePath;
    services::ServiceSettings m_settings;
};
