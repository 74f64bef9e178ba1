#pragma once
// The photo button: each press opens a photo dialog with the output picture of that moment.
#include "ui/output/SubmitDlg.h"

#include <QObject>
#include <QPointer>

class StudioControl;
class QWidget;

class PhotoWork : public QObject {
    Q_OBJECT
public:
    PhotoWork(StudioControl &session, QWidget *window, QObject *parent = nullptr);

    // The dialog opened last, while it is open.
    SubmitDlg *dialog() const { return m_dialog; }

public slots:
    void takePhoto();

private:
    StudioControl &m_session;
    QPointer<QWidget> m_window;
    QPointer<SubmitDlg> m_dialog;
};
