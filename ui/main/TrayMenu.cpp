#include "ui/main/TrayMenu.h"

#include "resources/ResourcePaths.h"

#include <QAction>
#include <QIcon>

TrayMenu::TrayMenu(QWidget *parent) : QMenu(parent) {
    setObjectName(QStringLiteral("trayMenu"));
    m_quitAction = new QAction(QIcon(QLatin1String(res::tray::kQuit)), tr("退出"), this);
    m_showAction = new QAction(QIcon(QLatin1String(res::tray::kIcon)), tr("显示主界面"), this);
    addAction(m_showAction);
    addAction(m_quitAction);
    connect(m_quitAction, &QAction::triggered, this, &TrayMenu::appQuit);
    connect(m_showAction, &QAction::triggered, this, &TrayMenu::appOpen);
}
