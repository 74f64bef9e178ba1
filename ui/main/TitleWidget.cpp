#include "ui/main/TitleWidget.h"

#include "ui/main/VirtualCameraIndicator.h"

#include "platform/Log.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/ClickButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVariant>

namespace {
constexpr int kWidth = 1000;
constexpr int kHeight = 25;
constexpr QSize kCloseSize(11, 11);
constexpr QSize kMiniSize(13, 11);
constexpr QSize kSettingsSize(24, 24);
constexpr int kSpacing = 15;

QString stateSheet(const char *normal, const char *hover, const char *press) {
    return QStringLiteral("QPushButton{border-image: url(%1);}"
                          "QPushButton:hover{border-image: url(%2);}"
                          "QPushButton:pressed{border-image: url(%3);}")
        .arg(QLatin1String(normal), QLatin1String(hover), QLatin1String(press));
}
} // namespace

TitleWidget::TitleWidget(int needUpdate, QWidget *parent) : QWidget(parent) {
    setObjectName(QStringLiteral("titleWidget"));
    writeLog("title_widget: m_cap_manage.get()->NeedUpdate");
    writeLog(std::to_string(needUpdate));

    m_settingsButton = new QPushButton(this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    setNeedUpdate(needUpdate);
    m_miniButton = new QPushButton(this);
    m_miniButton->setObjectName(QStringLiteral("miniButton"));
    m_miniButton->setStyleSheet(
        stateSheet(res::titlebar::kMini, res::titlebar::kMiniHover, res::titlebar::kMiniPress));
    m_closeButton = new QPushButton(this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    m_closeButton->setStyleSheet(
        stateSheet(res::titlebar::kClose, res::titlebar::kCloseHover, res::titlebar::kClosePress));
    m_closeButton->setFixedSize(kCloseSize);
    m_miniButton->setFixedSize(kMiniSize);
    m_settingsButton->setFixedSize(kSettingsSize);
    m_miniButton->setToolTip(tr("最小化"));
    m_closeButton->setToolTip(tr("关闭"));
    for (QPushButton *button : {m_settingsButton, m_miniButton, m_closeButton}) {
        button->setCursor(Qt::PointingHandCursor);
        button->setFocusPolicy(Qt::TabFocus);
    }

    auto *blank = new QLabel(this);
    blank->setFixedWidth(0);
    auto *logo = new QLabel(this);
    logo->setObjectName(QStringLiteral("titleLogo"));
    logo->setPixmap(ArtPixmap::load(QLatin1String(res::titlebar::kLogo), devicePixelRatioF()));
    auto *feedback = new ClickButton(QLatin1String(res::titlebar::kFeedback), this);
    feedback->setObjectName(QStringLiteral("feedbackButton"));
    feedback->setToolTip(tr("问题反馈"));
    feedback->setAccessibleName(feedback->toolTip());
    m_miniButton->setAccessibleName(m_miniButton->toolTip());
    m_closeButton->setAccessibleName(m_closeButton->toolTip());
    auto *blankEnd = new QLabel(this);
    blankEnd->setFixedWidth(0);

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(kSpacing);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(blank);
    layout->addWidget(logo);
    layout->addStretch();
    m_cameraIndicator = new VirtualCameraIndicator(this);
    m_cameraIndicator->setObjectName(QStringLiteral("virtualCameraIndicator"));
    layout->addWidget(m_cameraIndicator, 0, Qt::AlignVCenter);
    layout->addWidget(feedback);
    layout->addWidget(m_settingsButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_miniButton, 0, Qt::AlignVCenter);
    layout->addWidget(m_closeButton, 0, Qt::AlignVCenter);
    layout->addWidget(blankEnd);

    setWindowFlags(Qt::FramelessWindowHint);
    setFixedWidth(kWidth);
    setFixedHeight(kHeight);

    connect(m_closeButton, &QPushButton::clicked, this, &TitleWidget::triggerCloseButton);
    connect(m_miniButton, &QPushButton::clicked, this, &TitleWidget::triggerMiniButton);
    connect(m_settingsButton, &QPushButton::clicked, this, &TitleWidget::openCapSetDlg);
    connect(feedback, &QPushButton::clicked, this, &TitleWidget::FeedBackWork);
}

void TitleWidget::triggerCloseButton() {
    emit closeMainWindow();
}

void TitleWidget::triggerMiniButton() {
    emit miniMainWindow();
}

void TitleWidget::FeedBackWork() {
    emit feedbackRequested();
}

void TitleWidget::openCapSetDlg() {
    emit settingsRequested();
}

void TitleWidget::setNeedUpdate(int needUpdate) {
    // The start-up check answers from a worker after the window shows; the badge follows it.
    m_settingsButton->setProperty("needUpdate", needUpdate != 0);
    m_settingsButton->setToolTip(needUpdate != 0 ? tr("设置（有新版本）") : tr("设置"));
    m_settingsButton->setAccessibleName(m_settingsButton->toolTip());
    m_settingsButton->setStyleSheet(
        needUpdate != 0 ? stateSheet(res::titlebar::kSettingsUpdate, res::titlebar::kSettingsUpdate,
                                     res::titlebar::kSettingsUpdate)
                        : stateSheet(res::titlebar::kSettings, res::titlebar::kSettingsHover,
                                     res::titlebar::kSettingsPress));
}

void TitleWidget::arrangeTabOrder() {
    QWidget *feedback = findChild<QWidget *>(QStringLiteral("feedbackButton"));
    setTabOrder(feedback, m_settingsButton);
    setTabOrder(m_settingsButton, m_miniButton);
    setTabOrder(m_miniButton, m_closeButton);
}
