/*
 * Keeps the list of slideshow pictures, shows one tile for each and starts or stops the show. The
 * row number ties m_paths to m_list: both gain and lose entries together, and each change goes to
 * the session's settings. Thumbnails come later from the loader under a ticket stored on the item,
 * so a result finds its row even after rows above it were deleted. A row found unreadable, by the
 * loader or through markUnreadable, carries a flag that playablePaths reads. Whether a show is
 * running is asked of the session's sources and not stored here.
 */
#include "ui/sources/TuPianWidget.h"

#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"
#include "ui/sources/PictureLoader.h"
#include "ui/sources/SlideFit.h"
#include "ui/widgets/PushButton.h"
#include "ui/widgets/message_widget.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QShortcut>
#include <QVBoxLayout>

namespace {
constexpr int kListSpacing = 10;
constexpr int kListMinimumHeight = 480;
constexpr int kToolRowStretch = 32;
// Qt leaves item roles from Qt::UserRole upwards to the application. These two must differ, since
// both are stored on the same item.
constexpr int kTicketRole = Qt::UserRole + 1;
constexpr int kUnreadableRole = Qt::UserRole + 2;
const QColor kUnreadableTile(242, 239, 248);
const QColor kUnreadableText(142, 142, 142);

// Placeholder for a row whose thumbnail has not arrived yet; onThumbnail or markRow replaces it.
QPixmap whiteThumbnail() {
    QPixmap blank(TuPianWidget::kThumbnailSide, TuPianWidget::kThumbnailSide);
    blank.fill(Qt::white);
    return blank;
}

// A grey tile that says the file cannot be read, drawn at the screen's pixel ratio.
QPixmap unreadableThumbnail(qreal ratio) {
    const int side = TuPianWidget::kThumbnailSide;
    // The pixmap is sized in device pixels and then told its ratio, so painting stays in logical
    // units: at ratio 2 the tile has 160 by 160 pixels while the text rectangle below is still 80
    // by 80.
    QPixmap tile(QSize(side, side) * ratio);
    tile.setDevicePixelRatio(ratio);
    tile.fill(kUnreadableTile);
    QPainter painter(&tile);
    painter.setPen(kUnreadableText);
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPixelSize(12);
    painter.setFont(font);
    painter.drawText(QRect(0, 0, side, side), Qt::AlignCenter, TuPianWidget::unreadableCaption());
    return tile;
}

} // namespace

TuPianWidget::TuPianWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_loader(new PictureLoader(this)) {
    setObjectName(QStringLiteral("picturePage"));
    m_addButton = makeButton(res::pictures::kAdd, AddButton, "pictureAddButton", tr("添加图片"));
    m_clearButton =
        makeButton(res::pictures::kClear, ClearButton, "pictureClearButton", tr("清空列表"));
    m_playButton =
        makeButton(res::pictures::kPlay, PlayButton, "picturePlayButton", tr("播放 / 停止"));
    m_deleteButton = makeButton(res::pictures::kDelete, DeleteButton, "pictureDeleteButton",
                                tr("删除选中的图片"));
    connect(m_addButton, &QPushButton::clicked, this, &TuPianWidget::add_filepath);
    connect(m_deleteButton, &QPushButton::clicked, this, &TuPianWidget::del_pic);
    connect(m_clearButton, &QPushButton::clicked, this, &TuPianWidget::clear_filepath);
    connect(m_playButton, &QPushButton::clicked, this, &TuPianWidget::timerWork);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("pictureList"));
    m_list->setAccessibleName(tr("图片列表"));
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
    // Both loader connections stand before the addPictures call that ends the constructor, so no
    // result for the saved pictures can come before its listener.
    connect(m_loader, &PictureLoader::loaded, this, &TuPianWidget::onThumbnail);
    connect(m_loader, &PictureLoader::unreadable, this,
            [this](quint64 ticket, const QString &) { markRow(rowOfTicket(ticket)); });

    // Delete in the list removes the chosen picture, as the delete button does.
    auto *deleteKey = new QShortcut(QKeySequence::Delete, m_list);
    // Delete acts only while the list itself has the focus, not elsewhere on the page.
    deleteKey->setContext(Qt::WidgetShortcut);
    // Going through click() runs trigger_restoreButton as well as del_pic, as a mouse click does.
    connect(deleteKey, &QShortcut::activated, m_deleteButton, &QPushButton::click);
    // Left to right as the tools stand, then the list.
    setTabOrder(m_addButton, m_deleteButton);
    setTabOrder(m_deleteButton, m_clearButton);
    setTabOrder(m_clearButton, m_playButton);
    setTabOrder(m_playButton, m_list);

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
    // A child widget fills itself with its palette's Window colour only when this is on; without
    // it the white set above would not be painted.
    setAutoFillBackground(true);
    // The list the user left last time; unreadable ones are marked as they load.
    addPictures(m_session.settings().slidePictures());
}

TuPianWidget::~TuPianWidget() = default;

// The page owns the button. Qt runs slots in the order they were connected, so connecting here,
// before the constructor attaches the button's action, is what puts trigger_restoreButton first.
PushButton *TuPianWidget::makeButton(const char *base, ButtonId id, const char *name,
                                     const QString &tip) {
    auto *button = new PushButton(base, this);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setAccessibleName(tip);
    // The bookkeeping runs before the button's own slot.
    connect(button, &QPushButton::clicked, this, [this, id] { trigger_restoreButton(id); });
    return button;
}

// Releases the button used before when a different one is clicked. After Delete (4), a click on
// Add (1) sets the delete button to normal and stores 1; a second click on the same button changes
// nothing.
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
    QFileDialog dialog(this, tr("请选择图片"));
    dialog.setObjectName(QStringLiteral("pictureFileDialog"));
    dialog.setNameFilter(tr("图片文件(*.bmp *.jpg *.png)"));
    dialog.setFileMode(QFileDialog::ExistingFiles);
    // Adding is one action, not a mode: the button is released whatever the dialog's answer.
    const bool accepted = dialog.exec() == QDialog::Accepted;
    m_addButton->setNormal();
    if (accepted)
        addPictures(dialog.selectedFiles());
}

// Serves both the file dialog and the saved list read at construction. Duplicates are kept: a path
// given twice gets two rows and two load requests.
void TuPianWidget::addPictures(const QStringList &files) {
    // Pictures added later that cannot be read are told about again.
    m_toldUnreadable = false;
    for (const QString &path : files) {
        auto *item = new QListWidgetItem;
        item->setData(Qt::DecorationRole, whiteThumbnail());
        item->setSizeHint(QSize(kThumbnailSide, kThumbnailSide));
        item->setToolTip(path);
        // The tile shows no text, so the file name is what a screen reader gets for it.
        item->setData(Qt::AccessibleTextRole, QFileInfo(path).fileName());
        const quint64 ticket = m_loader->request(path, SlideFit::kThumbnail);
        item->setData(kTicketRole, ticket);
        m_list->addItem(item);
        m_paths.append(path);
    }
    // Saved once after the loop, with the whole list and not only the new files.
    m_session.settings().setSlidePictures(m_paths);
}

// Searches the items one by one, because a row number changes when an earlier row is deleted.
// Returns -1 when the picture was deleted or the list cleared while its load was under way.
int TuPianWidget::rowOfTicket(quint64 ticket) const {
    for (int row = 0; row < m_list->count(); ++row)
        if (m_list->item(row)->data(kTicketRole).toULongLong() == ticket)
            return row;
    return -1;
}

// Drops a result whose row is gone, and keeps a late thumbnail from covering the grey tile of a
// row that the show has already reported as unreadable.
void TuPianWidget::onThumbnail(quint64 ticket, const QImage &thumbnail) {
    const int row = rowOfTicket(ticket);
    if (row < 0 || rowUnreadable(row))
        return;
    // The loader delivers a QImage; the QPixmap is made here because pixmaps belong to the GUI
    // thread.
    m_list->item(row)->setData(Qt::DecorationRole, QPixmap::fromImage(thumbnail));
}

QString TuPianWidget::unreadableCaption() {
    return tr("无法读取");
}

// A row outside the list gives a null item and so false. A row never marked has no value under the
// role, which also reads as false.
bool TuPianWidget::rowUnreadable(int row) const {
    const QListWidgetItem *item = m_list->item(row);
    return item && item->data(kUnreadableRole).toBool();
}

// Accepts the -1 of rowOfTicket, for which item() returns null. Leaving early on a marked row
// makes repeated reports of the same picture harmless.
void TuPianWidget::markRow(int row) {
    QListWidgetItem *item = m_list->item(row);
    if (!item || rowUnreadable(row))
        return;
    item->setData(kUnreadableRole, true);
    item->setData(Qt::DecorationRole, unreadableThumbnail(devicePixelRatioF()));
    item->setData(Qt::AccessibleTextRole, unreadableCaption());
    // The two-argument arg() replaces both places in one pass, so a "%2" inside the file path is
    // left as it is.
    item->setToolTip(
        tr("%1\n%2：文件已损坏或不是图片").arg(m_paths.value(row), unreadableCaption()));
    tellUnreadableOnce();
}

// The show knows pictures by path and not by ticket. The loop goes on after a match because the
// same path can stand in several rows.
void TuPianWidget::markUnreadable(const QString &path) {
    for (int row = 0; row < m_paths.size(); ++row)
        if (m_paths.at(row) == path)
            markRow(row);
}

// Limits the message to one for each batch: three damaged files added together raise it once.
// addPictures resets the flag, and so does timerWork when nothing can be played.
void TuPianWidget::tellUnreadableOnce() {
    if (m_toldUnreadable)
        return;
    m_toldUnreadable = true;
    auto *message = new message_widget(
        tr("有图片无法读取（文件已损坏或不是图片），已在列表中标出，播放时跳过。"), window());
    message->setObjectName(QStringLiteral("unreadablePictureMessage"));
    // No pointer to the message is kept, so it has to delete itself when closed.
    message->setAttribute(Qt::WA_DeleteOnClose);
    message->show();
}

// Rows still loading count as playable, since only a known failure sets the flag. With three paths
// and row 1 marked, the result holds paths 0 and 2.
QStringList TuPianWidget::playablePaths() const {
    QStringList playable;
    for (int row = 0; row < m_paths.size(); ++row)
        if (!rowUnreadable(row))
            playable << m_paths.at(row);
    return playable;
}

void TuPianWidget::del_pic() {
    QListWidgetItem *item = m_list->currentItem();
    // An item can stay current after its selection is gone, so both are checked before anything is
    // deleted.
    if (!item || !item->isSelected())
        return;
    // The row must be read before takeItem, which removes the item and hands its ownership to the
    // caller. The same index then removes the path, which keeps m_paths in step with the list.
    const int row = m_list->row(item);
    delete m_list->takeItem(row);
    m_paths.removeAt(row);
    m_session.settings().setSlidePictures(m_paths);
    m_deleteButton->setNormal();
}

// The callers check pictureMode() first, so this runs only for a show in progress. The mode is
// left before stopTimer is emitted, and directly connected slots run after that change.
void TuPianWidget::endShow() {
    m_session.sources().leavePictureMode();
    emit stopTimer();
    m_playButton->setNormal();
}

// Loads still under way need no cancelling here: their tickets no longer match a row, so their
// results are dropped.
void TuPianWidget::clear_filepath() {
    m_paths.clear();
    m_session.settings().setSlidePictures(m_paths);
    m_list->clear();
    m_clearButton->setNormal();
    if (m_session.sources().pictureMode())
        endShow();
}

// Works as a toggle: the running mode decides between stopping and starting.
void TuPianWidget::timerWork() {
    // A running show is stopped even when its list has been emptied meanwhile.
    if (m_session.sources().pictureMode()) {
        endShow();
        return;
    }
    // Pictures known to be unreadable are left out of the show.
    const QStringList playable = playablePaths();
    if (playable.isEmpty()) {
        m_playButton->setNormal();
        // Rows exist but none can be played, so the message is repeated to explain why nothing
        // starts. An empty list stays silent.
        if (!m_paths.isEmpty()) {
            m_toldUnreadable = false;
            tellUnreadableOnce();
        }
        return;
    }
    m_session.sources().enterPictureMode();
    m_playButton->setPressed();
    // The show gets its own list, so pictures added or deleted later do not change what was
    // passed.
    emit startTimer(playable);
}

// Does nothing when no show is running, so it can be called at any time.
void TuPianWidget::ClosePicWork() {
    if (m_session.sources().pictureMode())
        endShow();
}
