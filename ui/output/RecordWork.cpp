/*
 * Drives a recording from start to stored file as a chain of signals. A stop, whether asked for by
 * toggle or reported by the session, leads to offerSave; the dialog's answer, a chosen path or a
 * cancel, leads to store, and the session's recordingStored ends the chain in onStored. Quitting
 * takes a shorter way past the save dialog straight to the video folder. The flags m_stopAsked,
 * m_keptByCancel and m_quitting tell the later steps how they were reached, so they must be set
 * before the call that triggers those steps.
 */
#include "ui/output/RecordWork.h"

#include "engine/EngineMessageText.h"
#include "platform/AppFolders.h"
#include "platform/Log.h"
#include "ui/output/RecordQuitDlg.h"
#include "ui/widgets/message_widget.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QProgressDialog>

namespace {
constexpr int kProgressDelayMs = 400;

// The file is MP4 whatever it is called; a name without one of the offered suffixes gets ".mp4"
// so that players recognise it.
QString withVideoSuffix(const QString &path) {
    static const QStringList offered = {QStringLiteral("mp4"), QStringLiteral("avi"),
                                        QStringLiteral("wmv"), QStringLiteral("rmvb")};
    // "clip.MP4" is kept, since the case is ignored, while "clip.v2" becomes "clip.v2.mp4".
    if (offered.contains(QFileInfo(path).suffix().toLower()))
        return path;
    return path + QStringLiteral(".mp4");
}

// Paths under the home folder are shown from "~", so they fit the message box.
QString shownPath(const QString &path) {
    // The trailing slash keeps a neighbour apart: with the home "/home/user", the path
    // "/home/user2/a.mp4" is not shortened.
    const QString home = QDir::homePath() + QLatin1Char('/');
    return path.startsWith(home) ? QStringLiteral("~/") + path.mid(home.size()) : path;
}
} // namespace

RecordWork::RecordWork(StudioControl &session, QWidget *window, QObject *parent)
    : QObject(parent), m_session(session), m_window(window) {
    connect(&m_session, &StudioControl::recordingEnded, this, &RecordWork::onRecordingEnded);
    connect(&m_session, &StudioControl::recordingStored, this, &RecordWork::onStored);
    connect(&m_session, &StudioControl::storeProgress, this, [this](int percent) {
        if (m_progress)
            m_progress->setValue(percent);
    });
}

QString RecordWork::videoFolder() {
    return QString::fromStdString(platform::videoFolder());
}

void RecordWork::setActive(bool active) {
    if (m_active == active)
        return;
    m_active = active;
    emit activeChanged(active);
}

void RecordWork::toggle() {
    if (m_saveDialog) {
        // The last recording still waits for its place: that question comes first.
        m_saveDialog->raise();
        m_saveDialog->activateWindow();
        return;
    }
    if (!m_active) {
        // Asked first, so that the user reads it before the recording is under way.
        const bool silent = !m_toldNoMicrophone && !m_session.recorder().microphonePresent();
        // A non-zero result means that no recording began, so the button's state and the
        // microphone notice stay as they were for the next try.
        if (m_session.recorder().startRecording() != 0) {
            tell(tr("上一段录像还在保存，请稍后再录制！"));
            return;
        }
        if (silent) {
            m_toldNoMicrophone = true;
            tell(tr("没有检测到麦克风，这段录像将没有声音。"));
        }
        // Cleared for the new recording, or an end that nobody asked for would be taken as a
        // requested stop and go unreported.
        m_stopAsked = false;
        setActive(true);
        return;
    }
    // Set before the stop, so that recordingEnded counts as requested even if it arrives during
    // the call.
    m_stopAsked = true;
    m_session.recorder().stopRecording();
    setActive(false);
    offerSave();
}

void RecordWork::onRecordingEnded(RecordingEnd how, const QString &reason) {
    if (m_stopAsked || !m_active) {
        m_stopAsked = false;
        return;
    }
    // The recording ended by itself (disk full, device gone, unreadable feed).
    setActive(false);
    // The log keeps the engine's own words; the user reads them in the studio's language.
    writeLog("record work  ended by itself: " + reason.toStdString());
    // The engine's reason is shown only for a failure that has one; other ends get the general
    // wording.
    const QString why = how == RecordingEnd::Failed && !reason.isEmpty()
                            ? EngineMessageText::translate(reason.toStdString())
                            : tr("录制意外结束");
    const QString recorded = m_session.recorder().recordingPath();
    // With no file, or an empty one, there is nothing to offer, so the user hears only that the
    // recording stopped.
    if (!QFileInfo(recorded).isFile() || QFileInfo(recorded).size() == 0) {
        tell(tr("录制已停止：%1").arg(why));
        return;
    }
    tell(tr("录制已停止：%1\n已录制的内容可以保存。").arg(why));
    offerSave();
}

void RecordWork::offerSave() {
    // Remembered as well as suggested, because a cancelled dialog stores the recording under this
    // same name.
    m_proposedName = m_session.recorder().proposedRecordingName();
    QDir().mkpath(videoFolder());
    auto *dialog = new QFileDialog(m_window, tr("请选择保存路径"), videoFolder(),
                                   QStringLiteral("*.mp4 *.avi *.wmv *.rmvb"));
    dialog->setObjectName(QStringLiteral("recordSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setDefaultSuffix(QStringLiteral("mp4"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->selectFile(m_proposedName);
    connect(dialog, &QFileDialog::fileSelected, this,
            [this](const QString &path) { store(withVideoSuffix(path)); });
    connect(dialog, &QDialog::rejected, this, &RecordWork::keepInVideoFolder);
    m_saveDialog = dialog;
    dialog->open();
}

void RecordWork::keepInVideoFolder() {
    // Marks a cancel by the user, so that onStored says where the recording went. A reject caused
    // by quitting leaves it false.
    m_keptByCancel = !m_quitting;
    store(QDir(videoFolder()).filePath(m_proposedName));
}

void RecordWork::store(const QString &target) {
    // Cleared at once, since the closing dialog may still exist for a moment and toggle would
    // otherwise take it for an open question.
    m_saveDialog = nullptr;
    m_session.recorder().storeRecording(target);
    if (m_quitting || !m_window)
        return;
    auto *progress = new QProgressDialog(tr("正在保存录像……"), QString(), 0, 100, m_window);
    progress->setObjectName(QStringLiteral("recordSaveProgress"));
    progress->setWindowTitle(tr("保存录像"));
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(kProgressDelayMs);
    // Reaching 100 percent does not close the dialog; onStored does, once the session reports the
    // outcome.
    progress->setAutoClose(false);
    progress->setAttribute(Qt::WA_DeleteOnClose);
    progress->setValue(0);
    m_progress = progress;
}

void RecordWork::onStored(StoreOutcome outcome, const QString &location, const QString &reason) {
    if (m_progress) {
        m_progress->close();
        m_progress = nullptr;
    }
    // Taken and cleared before the signal goes out, so the mark cannot carry over to a later
    // recording.
    const bool keptByCancel = m_keptByCancel;
    m_keptByCancel = false;
    // Emitted ahead of the quitting check, so listeners learn the outcome even when no message is
    // shown.
    emit recordingKept(outcome, location);
    if (m_quitting)
        return;
    switch (outcome) {
    case StoreOutcome::Stored:
        if (keptByCancel)
            tell(tr("录像已保存在视频文件夹：\n%1").arg(shownPath(location)));
        break;
    case StoreOutcome::Failed:
        tell(tr("录像未能保存（%1），录像保留在：\n%2").arg(reason, shownPath(location)));
        break;
    case StoreOutcome::Missing:
        tell(tr("没有找到可以保存的录像！"));
        break;
    case StoreOutcome::Discarded:
    case StoreOutcome::SamePath:
        break;
    }
}

bool RecordWork::askBeforeQuit() {
    if (m_saveDialog) {
        // Quitting answers the open save question: the recording stays in the video folder.
        m_quitting = true;
        // The rejected signal runs keepInVideoFolder directly, so the recording has been handed to
        // the recorder before this returns true. m_quitting has to be set by then to suppress the
        // progress dialog and messages.
        m_saveDialog->reject();
        return true;
    }
    if (!m_active)
        return true;
    if (m_quitQuestion) {
        m_quitQuestion->raise();
        return false;
    }
    auto *question = new RecordQuitDlg(shownPath(videoFolder()), m_window);
    question->setAttribute(Qt::WA_DeleteOnClose);
    connect(question, &QDialog::accepted, this, &RecordWork::keepAndApproveQuit);
    m_quitQuestion = question;
    question->open();
    // The quit is held back for now; quitApproved reports a later "yes".
    return false;
}

void RecordWork::keepAndApproveQuit() {
    // The recording may have ended by itself while the question was open; then there is nothing to
    // stop, and the quit is simply approved.
    if (!m_active) {
        emit quitApproved();
        return;
    }
    m_quitting = true;
    m_stopAsked = true;
    m_session.recorder().stopRecording();
    setActive(false);
    m_proposedName = m_session.recorder().proposedRecordingName();
    QDir().mkpath(videoFolder());
    store(QDir(videoFolder()).filePath(m_proposedName));
    emit quitApproved();
}

void RecordWork::keepForQuit() {
    if (m_saveDialog) {
        m_quitting = true;
        m_saveDialog->reject();
        return;
    }
    if (m_quitQuestion) {
        // Answered as the user's "quit": the same steps, and the question goes away.
        m_quitQuestion->accept();
        return;
    }
    if (m_active)
        keepAndApproveQuit();
}

void RecordWork::tell(const QString &text) {
    auto *message = new message_widget(text, m_window);
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->show();
}
