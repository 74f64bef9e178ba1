#include "ui/sources/TuPianWidget.h"

#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"
#include "ui/sources/PictureLoader.h"
#include "ui/sources/SlideFit.h"
#include "ui/widgets/PushButton.h"

#include <QFileDialog>
#include <QHBoxLayout>
#include <QListWidget>
#include <QVBoxLayout>

namespace {
constexpr int kListSpacing = 10;
constexpr int kListMinimumHeight = 480;
constexpr int kToolRowStretch = 32;
constexpr int kTicketRole = Qt::UserRole + 1;

QPixmap whiteThumbnail() {
    QPixmap blank(TuPianWidget::kThumbnailSide, TuPianWidget::kThumbnailSide);
    blank.fill(Qt::white);
    return blank;
}

} // namespace

TuPianWidget::TuPianWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_loader(new PictureLoader(this)) {
    setObjectName(QStringLiteral("picturePage"));
    m_addButton =
        makeButton(res::pictures::kAdd, AddButton, "pictureAddButton", QStringLiteral("添加图片"));
    m_clearButton = makeButton(res::pictures::kClear, ClearButton, "pictureClearButton",
                               QStringLiteral("清空列表"));
    m_playButton = makeButton(res::pictures::kPlay, PlayButton, "picturePlayButton",
                              QStringLiteral("播放 / 停止"));
    m_deleteButton = makeButton(res::pictures::kDelete, DeleteButton, "pictureDeleteButton",
                                QStringLiteral("删除选中的图片"));
    connect(m_addButton, &QPushButton::clicked, this, &TuPianWidget::add_filepath);
    connect(m_deleteButton, &QPushButton::clicked, this, &TuPianWidget::del_pic);
    connect(m_clearButton, &QPushButton::clicked, this, &TuPianWidget::clear_filepath);
    connect(m_playButton, &QPushButton::clicked, this, &TuPianWidget::timerWork);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("pictureList"));
    m_list->setIconSize(QSize(kThumbnailSide, kThumbnailSide));
    m_list->setResizeMode(QListView::Adjust);
    m_list->setViewMode(QListView::IconMode);
    m_list->setMovement(QListView::Static);
    m_list->setSpacing(kListSpacing);
    m_list->setStyleSheet(QStringLiteral("QListWidget{border: 0px;}QListWidget::Item:hover{"
                                         "background:url(%1); }")
                              .arg(res::pictures::kItemHover));
    m_list->setMinimumHeight(kListMinimumHeight);
    m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    connect(m_loader, &PictureLoader::loaded, this, &TuPianWidget::onThumbnail);

    auto *tools = new QHBoxLayout;
    tools->setContentsMargins(0, 0, 0, 0);
    tools->addWidget(m_addButton);
    tools->addWidget(m_deleteButton);
    tools->addWidget(m_clearButton);
    tools->addStretch();
    tools->addWidget(m_playButton);
    tools->addStretch();
    auto *page = new QVBoxLayout(this);
    page->addLayout(tools, kToolRowStretch);
    page->addWidget(m_list, 0);
    setFixedWidth(kWidth);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    setContentsMargins(0, 0, 0, 0);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::white);
    setPalette(colours);
    setAutoFillBackground(true);
}

TuPianWidget::~TuPianWidget() = default;

PushButton *TuPianWidget::makeButton(const char *base, ButtonId id, const char *name,
                                     const QString &tip) {
    auto *button = new PushButton(base, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    // The bookkeeping runs before the button's own slot.
    connect(button, &QPushButton::clicked, this, [this, id] { trigger_restoreButton(id); });
    return button;
}

void TuPianWidget::trigger_restoreButton(int number) {
    if (m_lastButton == NoButton) {
        m_lastButton = number;
        return;
    }
    if (number == m_lastButton)
        return;
    // The play button's look follows the show, never the other buttons.
    if (m_lastButton == AddButton)
        m_addButton->setNormal();
    else if (m_lastButton == ClearButton)
        m_clearButton->setNormal();
    else if (m_lastButton == DeleteButton)
        m_deleteButton->setNormal();
    m_lastButton = number;
}

void TuPianWidget::add_filepath() {
    QFileDialog dialog(this, QStringLiteral("请选择图片"));
    dialog.setObjectName(QStringLiteral("pictureFileDialog"));
    dialog.setNameFilter(QStringLiteral("图片文件(*.bmp *.jpg *.png)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    if (dialog.exec() != QDialog::Accepted)
        return;
    addPictures(dialog.selectedFiles());
}

void TuPianWidget::addPictures(const QStringList &files) {
    for (const QString &path : files) {
        auto *item = new QListWidgetItem;
        item->setData(Qt::DecorationRole, whiteThumbnail());
        item->setSizeHint(QSize(kThumbnailSide, kThumbnailSide));
        item->setToolTip(path);
        const quint64 ticket = m_loader->request(path, SlideFit::kThumbnail);
        item->setData(kTicketRole, ticket);
        m_list->addItem(item);
        m_paths.append(path);
    }
}

void TuPianWidget::onThumbnail(quint64 ticket, const QImage &thumbnail) {
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem *item = m_list->item(row);
        if (item->data(kTicketRole).toULongLong() == ticket) {
            item->setData(Qt::DecorationRole, QPixmap::fromImage(thumbnail));
            return;
        }
    }
}

void TuPianWidget::del_pic() {
    QListWidgetItem *item = m_list->currentItem();
    if (!item || !item->isSelected())
        return;
    const int row = m_list->row(item);
    delete m_list->takeItem(row);
    m_paths.removeAt(row);
}

void TuPianWidget::endShow() {
    m_session.leavePictureMode();
    emit stopTimer();
    m_playButton->setNormal();
}

void TuPianWidget::clear_filepath() {
    m_paths.clear();
    m_list->clear();
    if (m_session.pictureMode())
        endShow();
}

void TuPianWidget::timerWork() {
    // A running show is stopped even when its list has been emptied meanwhile.
    if (m_session.pictureMode()) {
        endShow();
        return;
    }
    if (m_paths.isEmpty()) {
        m_playButton->setNormal();
        return;
    }
    m_session.enterPictureMode();
    m_playButton->setPressed();
    emit startTimer(m_paths);
}

void TuPianWidget::ClosePicWork() {
    if (m_session.pictureMode())
        endShow();
}
