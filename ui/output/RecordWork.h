#pragma once
// The record button's whole flow: start and stop through the session, the save dialog after a
// stop, the copy on the session's worker with its progress, and what the user is told. A
// recording is never lost: a cancelled dialog, a recording that ended by itself and a quit all
// leave it in the video folder.
#include "engine/StudioControl.h"
#include "ui/output/RecordQuitDlg.h"

#include <QFileDialog>
#include <QObject>
#include <QPointer>
#include <QProgressDialog>

class QWidget;

class RecordWork : public QObject {
    Q_OBJECT
public:
    // `window` is the studio window: dialogs and messages open over it.
    RecordWork(StudioControl &session, QWidget *window, QObject *parent = nullptr);

    // The record button shows "recording" while this is true.
    bool active() const { return m_active; }
    QFileDialog *saveDialog() const { return m_saveDialog; }
    RecordQuitDlg *quitQuestion() const { return m_quitQuestion; }
    // The folder a recording is kept in when the user chooses no other place.
    static QString videoFolder();

public slots:
    // The record button: starts a recording, or stops the running one and asks where to
    // store it.
    void toggle();
    // Before the program quits: true when it may quit now. While a recording runs the user is
    // asked first; when they agree the recording stops, is kept in the video folder and
    // quitApproved follows (the session's shutdown then waits for the copy).
    bool askBeforeQuit();
    // The session ends (logout, SIGTERM): nobody is asked. A running recording stops and is kept
    // in the video folder (an open quit question is answered that way, an open save dialog is
    // cancelled, which keeps the recording there too); quitApproved follows when one ran.
    void keepForQuit();

signals:
    void activeChanged(bool active);
    void quitApproved();
    // The save step ended: the recording is at `location` (empty when there was none).
    void recordingKept(StoreOutcome outcome, const QString &location);

private:
    void setActive(bool active);
    // The quit question's "quit": stop the recording, keep it in the video folder, approve.
    void keepAndApproveQuit();
    void onRecordingEnded(RecordingEnd how, const QString &reason);
    void onStored(StoreOutcome outcome, const QString &location, const QString &reason);
    void offerSave();
    void keepInVideoFolder();
    void store(const QString &target);
    void tell(const QString &text);

    StudioControl &m_session;
    QPointer<QWidget> m_window;
    bool m_active = false;
    bool m_stopAsked = false;        // the end that follows was asked for by us
    bool m_toldNoMicrophone = false; // once a run: the user knows by the first recording
    bool m_keptByCancel = false;
    bool m_quitting = false;
    QString m_proposedName;
    QPointer<QFileDialog> m_saveDialog;
    QPointer<QProgressDialog> m_progress;
    QPointer<RecordQuitDlg> m_quitQuestion;
};
