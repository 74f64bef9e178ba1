/*
 * Hands a warning from any thread to the application's event loop, which builds and shows the box.
 */
#include "platform/WarnMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QString>

#include <cstdio>

namespace platform {

void showWarnMessage(const std::string &text, const std::string &caption) {
    QCoreApplication *app = QCoreApplication::instance();
    // A plain QCoreApplication cannot show widgets, so it takes the console path too.
    if (!app || !qobject_cast<QApplication *>(app)) {
        std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
        return;
    }
    const QString body = QString::fromStdString(text);
    const QString title = QString::fromStdString(caption);
    // Queued, so a worker thread never waits for the user to close the box.
    QMetaObject::invokeMethod(
        app,
        [body, title]() {
            auto *box = new QMessageBox(QMessageBox::Warning, title, body, QMessageBox::Ok);
            // No pointer to the box is kept, so it must delete itself.
            box->setAttribute(Qt::WA_DeleteOnClose);
            box->setWindowModality(Qt::NonModal);
            box->setObjectName(QStringLiteral("warnMessage"));
            box->show();
        },
        Qt::QueuedConnection);
}

} // namespace platform
