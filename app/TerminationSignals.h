#pragma once
// Turns SIGINT and SIGTERM (Ctrl+C in a terminal, a session ending) into a Qt signal on the GUI
// thread, so the program leaves through its normal quit path and keeps the user's settings.
#include <QObject>

class QSocketNotifier;

class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject *parent = nullptr);
    ~TerminationSignals() override;

signals:
    void terminationRequested();

private:
    void onSignalByte();
    QSocketNotifier *m_notifier = nullptr;
};
