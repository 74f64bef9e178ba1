#pragma once
// The tray icon's menu: show the studio, or quit the program.
#include <QMenu>

class QAction;

class TrayMenu : public QMenu {
    Q_OBJECT
public:
    explicit TrayMenu(QWidget *parent = nullptr);

    QAction *quitAction() const { return m_quitAction; }
    QAction *showAction() const { return m_showAction; }

signals:
    void appQuit();
    void appOpen();

private:
    QAction *m_quitAction = nullptr;
    QAction *m_showAction = nullptr;
};
