#include "ui/output/PhotoWork.h"

#include "engine/StudioControl.h"
#include "ui/output/SubmitDlg.h"

#include <QWidget>

PhotoWork::PhotoWork(StudioControl &session, QWidget *window, QObject *parent)
    : QObject(parent), m_session(session), m_window(window) {}

void PhotoWork::takePhoto() {
    // Without a parent, as every floating window; it is placed over the studio window.
    auto *dialog = new SubmitDlg(m_session.outputView().snapshot());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_window)
        dialog->move(m_window->geometry().center() - dialog->rect().center());
    dialog->show();
    m_dialog = dialog;
}
