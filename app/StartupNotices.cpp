/*
 * Reports leftovers of an earlier run in message boxes that do not block the caller. start()
 * checks the settings file at once on the calling thread, then leaves the file work to a worker
 * thread. The worker touches no widgets: it hands its list of paths over through
 * recordingsRescued, and the box is built where this object lives.
 */
#include "app/StartupNotices.h"

#include "engine/EngineMessageText.h"
#include "platform/AppFolders.h"
#include "platform/AtomicFile.h"
#include "platform/Log.h"
#include "platform/OrphanedRecordings.h"
#include "platform/ProfileIni.h"

#include <QDir>
#include <QMessageBox>
#include <QThread>
#include <QWidget>

namespace {

// A folder the way the user reads it: "~/Documents/..." under the home folder.
QString shownPath(const QString &path) {
    const QString home = QDir::homePath();
    // The slash is part of the test so that /home/ann does not match /home/anna/x.
    if (path.startsWith(home + '/'))
        return QStringLiteral("~") + path.mid(home.size());
    return path;
}

} // namespace

StartupNotices::StartupNotices(QWidget *window, QObject *parent)
    : QObject(parent), m_window(window) {}

StartupNotices::~StartupNotices() {
    // The worker's function emits through this object, so it must have ended before the members
    // go.
    if (m_worker) {
        m_worker->wait();
        delete m_worker;
    }
}

QString StartupNotices::rescuedText(const QStringList &locations) {
    QStringList lines;
    for (const QString &location : locations)
        lines << tr("上次录制意外中断，视频已保存到：%1").arg(shownPath(location));
    return lines.join('\n');
}

void StartupNotices::start() {
    const std::string settingsNotice = platform::profileUnreadableNotice(platform::settingsFile());
    if (!settingsNotice.empty()) {
        writeLog("settings: " + settingsNotice);
        show(EngineMessageText::translate(settingsNotice));
    }
    // Connected before the worker starts, so a rescue that ends at once is still heard.
    connect(this, &StartupNotices::recordingsRescued, this, [this](const QStringList &locations) {
        if (!locations.isEmpty())
            show(rescuedText(locations));
    });
    m_worker = QThread::create([this] {
        // Pictures and copies of recordings a kill cut short are hidden temporaries of ours.
        platform::AtomicFile::removeStaleTemporaries(platform::snapshotFolder());
        platform::AtomicFile::removeStaleTemporaries(platform::videoFolder());
        const auto outcome =
            platform::OrphanedRecordings::rescue(platform::logFolder(), platform::videoFolder());
        QStringList locations;
        for (const std::string &moved : outcome.moved) {
            writeLog("left recording moved to " + moved);
            locations << QString::fromStdString(moved);
        }
        // Failed moves go to the log alone; the user is told of the recordings that were moved.
        for (const std::string &failed : outcome.failed)
            writeLog("left recording could not be moved: " + failed);
        emit recordingsRescued(locations); // queued to the GUI thread
    });
    m_worker->start();
}

void StartupNotices::show(const QString &text) {
    auto *box =
        new QMessageBox(QMessageBox::Information, tr("提示"), text, QMessageBox::Ok, m_window);
    box->setAttribute(Qt::WA_DeleteOnClose);
    // Closing a notice must not count as closing the program's last window.
    box->setAttribute(Qt::WA_QuitOnClose, false);
    box->show();
}
