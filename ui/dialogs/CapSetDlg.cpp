/*
 * Builds the small frameless settings window and passes what the user picks to the session at
 * once; there is no confirm step. A camera change chooses the camera, refills the size list and
 * restarts a running camera, while a size change chooses the size and restarts. m_sizes and the
 * rows of the size combo must stay in the same order, since a row number picks the size. m_filling
 * keeps the two combo slots quiet while rows are replaced by code. The update button hands over to
 * the VersionPrompter, whose answer comes back later through onCheckFinished.
 */
#include "ui/dialogs/CapSetDlg.h"

#include "engine/StudioControl.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/services/VersionPrompter.h"
#include "ui/widgets/NoFocusFrameDelegate.h"
#include "ui/widgets/message_widget.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGraphicsDropShadowEffect>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>

namespace {

constexpr int kLabelX = 20;
constexpr int kControlX = 100;
constexpr int kCameraY = 70;
constexpr int kSizeY = 120;
constexpr int kMirrorY = 180;
constexpr int kVersionY = 300;
constexpr QSize kComboSize{200, 25};
constexpr QSize kMirrorSize{74, 95};
// The button width of 74 plus a gap of 10, which puts the three mirror buttons at x = 100, 184 and
// 268.
constexpr int kMirrorStep = 84;
constexpr QSize kBadgeSize{60, 20};
// The picture button sits beside the size combo, where nothing covers it.
constexpr QPoint kPicturePos{306, 122};
constexpr QPoint kUpdatePos{200, 300};
constexpr QPoint kNewVersionPos{265, 300};
constexpr QPoint kClosePos{345, 20};
constexpr QSize kCloseSize{11, 11};
constexpr int kShadowBlur = 20;

const char kComboStyle[] =
    "QComboBox{font-family:Microsoft YaHei; font-size:12px; border: 1px solid gray;  "
    "border-radius: 2px;  min-width: 5em; padding: 4px  10px  4px  10px;}"
    "QComboBox::drop-down{subcontrol-origin: padding; subcontrol-position: top right; width: "
    "20px;}QComboBox::drop-down{border-left-width: 1px; border-left-color: darkgray; "
    "border-left-style: solid;  border-top-right-radius: 3px;  border-bottom-right-radius:3px;}"
    "QComboBox::down-arrow{image: url(:/texiaowidget/zimu_arrow);}QComboBox QAbstractItemView{"
    "min-height: 100px; border: 1px solid  grey;}QCimboBox{border: 1px solid   grey;}";

// border-image stretches the picture over the whole button, so the button's fixed size decides how
// large it is drawn. The three-argument arg() replaces all places in one pass, so a percent sign
// in a path cannot be taken for a place of its own.
QString imageStyle(const QString &normal, const QString &hover, const QString &pressed) {
    return QStringLiteral("QPushButton{border-image: url(%1);}QPushButton:hover{border-image: "
                          "url(%2);}QPushButton:pressed{border-image: url(%3);}")
        .arg(normal, hover, pressed);
}

// Pressing shows the picture of the other state, the one the click leads to; hovering changes
// nothing.
QString mirrorStyle(const char *normal, const char *active, bool on) {
    return on ? imageStyle(active, active, normal) : imageStyle(normal, normal, active);
}

QFont labelFont() {
    QFont font(QStringLiteral("Microsoft YaHei"));
    font.setPointSize(10);
    font.setWeight(QFont::Normal);
    return font;
}

} // namespace

CapSetDlg::CapSetDlg(StudioControl &session, QWidget *parent)
    : QDialog(parent), m_session(session),
      m_backgroundPath(QString::fromLatin1(res::settings::kBackground)),
      m_prompter(new VersionPrompter(this)) {
    setObjectName(QStringLiteral("captureSettings"));
    setWindowTitle(tr("设置"));
    // Closing this window must not count as closing the application's last one.
    setAttribute(Qt::WA_QuitOnClose, false);
    setAttribute(Qt::WA_TranslucentBackground);
    // The dialog deletes itself when closed, so it has to live on the heap and be held through a
    // QPointer, as openOrRaise does.
    setAttribute(Qt::WA_DeleteOnClose);
    m_background = ArtPixmap::load(m_backgroundPath, devicePixelRatioF());
    buildLayout();
    // Changing the flags hides a window, so this belongs here, before openOrRaise shows it.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    // The keyboard starts on the first row (after the flags: changing them drops the focus).
    m_cameraCombo->setFocus();
    setAutoFillBackground(false);
    setFixedSize(kWidth, kHeight);
    auto *shadow = new QGraphicsDropShadowEffect(this);
    shadow->setBlurRadius(kShadowBlur);
    shadow->setColor(Qt::lightGray);
    shadow->setOffset(0, 0);
    // The widget takes ownership of the effect.
    setGraphicsEffect(shadow);
    connect(m_prompter, &VersionPrompter::checkFinished, this,
            [this](const services::VersionCheckOutcome &outcome) {
                // Folds the outcome into one number for onCheckFinished: -1 for a check that
                // failed, otherwise the needUpdate value it brought.
                onCheckFinished(outcome.code == 0 ? outcome.needUpdate : -1);
            });
}

CapSetDlg::~CapSetDlg() = default;

// Keeps at most one dialog for each caller's pointer. Closing deletes the dialog and thereby
// clears `open`, so the next call builds a new one with the settings then in force; while it is
// still there it is only brought to the front.
CapSetDlg *CapSetDlg::openOrRaise(QPointer<CapSetDlg> &open, StudioControl &session) {
    if (!open)
        open = new CapSetDlg(session);
    open->show();
    open->raise();
    open->activateWindow();
    return open;
}

QLabel *CapSetDlg::addLabel(const QString &text, int x, int y) {
    auto *label = new QLabel(text, this);
    label->setFont(labelFont());
    label->setStyleSheet(QStringLiteral("color: rgb(142, 142, 142); background: transparent;"));
    label->adjustSize();
    // Labels share the row's centre line with the 25-pixel controls beside them.
    label->move(x, y + (kComboSize.height() - label->height()) / 2);
    return label;
}

// A checkable button flips its own checked state before `clicked` arrives. clickMap then sets all
// three buttons from the flags, so the flags have the last word.
QPushButton *CapSetDlg::addMirrorButton(MirrorId id, const char *name, int x) {
    auto *button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(name));
    button->setGeometry(QRect(QPoint(x, kMirrorY), kMirrorSize));
    button->setCursor(Qt::PointingHandCursor);
    // Checked while its mirror is on, so screen readers tell on from off.
    button->setCheckable(true);
    connect(button, &QPushButton::clicked, this, [this, id] { clickMap(id); });
    return button;
}

// The order matters in three places: the mirror buttons must exist before showMirror, the combos
// are filled before their signals are connected, and the tab order needs every control made.
void CapSetDlg::buildLayout() {
    addLabel(tr("选择摄像头"), kLabelX, kCameraY);
    addLabel(tr("采集"), kLabelX, kSizeY);
    addLabel(tr("画面调整"), kLabelX, kMirrorY);
    // addLabel centres on a 25-pixel row, while the update button is 20 high at y = 300. Starting
    // 3 higher puts the row's centre at 309.5, level with the button's at 310.
    addLabel(tr("版本信息"), kLabelX, kVersionY - 3);
    addLabel(tr("当前版本v1.1.4"), kControlX, kVersionY - 3);
    m_newVersion = addLabel(tr("有新版本！"), kNewVersionPos.x(), kVersionY - 3);
    m_newVersion->setObjectName(QStringLiteral("newVersionLabel"));
    m_newVersion->setStyleSheet(
        QStringLiteral("color: rgb(231, 60, 49); background: transparent;"));
    // An update already noted in the settings shows at once, without a new check.
    m_newVersion->setVisible(m_session.settings().needUpdate() != 0);

    m_updateButton = new QPushButton(this);
    m_updateButton->setObjectName(QStringLiteral("updateButton"));
    m_updateButton->setFixedSize(kBadgeSize);
    m_updateButton->move(kUpdatePos);
    m_updateButton->setToolTip(tr("检查新版本"));
    const QString badge = QString::fromLatin1(res::settings::kUpdateCheck);
    m_updateButton->setStyleSheet(imageStyle(badge, badge, badge));
    auto *close = new QPushButton(this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setFixedSize(kCloseSize);
    close->move(kClosePos);
    close->setStyleSheet(
        imageStyle(res::titlebar::kClose, res::titlebar::kCloseHover, res::titlebar::kCloseHover));
    m_pictureButton = new QPushButton(this);
    m_pictureButton->setObjectName(QStringLiteral("pictureButton"));
    m_pictureButton->setGeometry(QRect(kPicturePos, kBadgeSize));
    m_pictureButton->setToolTip(tr("选择无画面时显示的图片"));
    const QString change = QString::fromLatin1(res::settings::kChangePicture);
    m_pictureButton->setStyleSheet(imageStyle(change, change, change));

    m_mirrorBoth = addMirrorButton(MirrorBoth, "dside", kControlX);
    m_mirrorLeftRight = addMirrorButton(MirrorLeftRight, "hflip", kControlX + kMirrorStep);
    m_mirrorUpDown = addMirrorButton(MirrorUpDown, "vflip", kControlX + 2 * kMirrorStep);
    // A new dialog shows the mirror in force, whoever set it.
    showMirror(m_session.effects().mirror());

    const auto makeCombo = [this](const char *name, int y) {
        auto *combo = new QComboBox(this);
        combo->setObjectName(QString::fromLatin1(name));
        combo->setGeometry(QRect(QPoint(kControlX, y), kComboSize));
        combo->setItemDelegate(new NoFocusFrameDelegate(combo));
        QFont font = combo->font();
        font.setPointSize(10);
        combo->setFont(font);
        combo->setStyleSheet(QString::fromLatin1(kComboStyle));
        return combo;
    };
    m_cameraCombo = makeCombo("cameraCombo", kCameraY);
    m_sizeCombo = makeCombo("sizeCombo", kSizeY);
    m_filling = true;
    m_cameraCombo->addItems(m_session.sources().relistCameras());
    m_cameraCombo->setCurrentIndex(m_session.sources().chosenCamera());
    // Kept because on_output_changed gets only a row number and looks the size up here.
    m_sizes = m_session.sources().cameraSizes();
    for (const QSize &size : m_sizes)
        m_sizeCombo->addItem(QString::asprintf("%d%s%d", size.width(), " x ", size.height()));
    m_sizeCombo->setCurrentIndex(m_session.sources().chosenSizeIndex());
    m_filling = false;
    // Connected after the first fill, so showing the camera and size in use neither chooses them
    // again nor restarts the camera.
    connect(m_cameraCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CapSetDlg::on_cap_changed);
    connect(m_sizeCombo, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CapSetDlg::on_output_changed);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(m_pictureButton, &QPushButton::clicked, this, &CapSetDlg::chosePic);
    connect(m_updateButton, &QPushButton::clicked, this, &CapSetDlg::UpdateVersion);

    m_cameraCombo->setAccessibleName(tr("选择摄像头"));
    m_sizeCombo->setAccessibleName(tr("采集"));
    m_mirrorBoth->setAccessibleName(tr("双向镜像"));
    m_mirrorLeftRight->setAccessibleName(tr("水平镜像"));
    m_mirrorUpDown->setAccessibleName(tr("垂直镜像"));
    m_pictureButton->setAccessibleName(m_pictureButton->toolTip());
    m_updateButton->setAccessibleName(m_updateButton->toolTip());
    close->setAccessibleName(tr("关闭"));
    // Top to bottom as the rows stand; the close button last.
    setTabOrder(m_cameraCombo, m_sizeCombo);
    setTabOrder(m_sizeCombo, m_mirrorBoth);
    setTabOrder(m_mirrorBoth, m_mirrorLeftRight);
    setTabOrder(m_mirrorLeftRight, m_mirrorUpDown);
    setTabOrder(m_mirrorUpDown, m_pictureButton);
    setTabOrder(m_pictureButton, m_updateButton);
    setTabOrder(m_updateButton, close);
}

// Brings picture, "active" property and checked state of all three buttons in line with the flags.
// setChecked does not emit `clicked`, so this cannot lead back into clickMap.
void CapSetDlg::showMirror(const MirrorFlags &flags) {
    using namespace res::settings;
    m_mirrorBoth->setStyleSheet(mirrorStyle(kMirrorBoth, kMirrorBothOn, flags.dside));
    m_mirrorLeftRight->setStyleSheet(
        mirrorStyle(kMirrorLeftRight, kMirrorLeftRightOn, flags.hflip));
    m_mirrorUpDown->setStyleSheet(mirrorStyle(kMirrorUpDown, kMirrorUpDownOn, flags.vflip));
    m_mirrorBoth->setProperty("active", flags.dside);
    m_mirrorLeftRight->setProperty("active", flags.hflip);
    m_mirrorUpDown->setProperty("active", flags.vflip);
    m_mirrorBoth->setChecked(flags.dside);
    m_mirrorLeftRight->setChecked(flags.hflip);
    m_mirrorUpDown->setChecked(flags.vflip);
}

void CapSetDlg::clickMap(int id) {
    // Starts from the flags in force rather than from the buttons, and flips one of them. The
    // others stay, so mirrors combine: with hflip on, a click on the vertical button leaves both
    // hflip and vflip set. An unknown id changes nothing.
    MirrorFlags flags = m_session.effects().mirror();
    if (id == MirrorBoth)
        flags.dside = !flags.dside;
    else if (id == MirrorLeftRight)
        flags.hflip = !flags.hflip;
    else if (id == MirrorUpDown)
        flags.vflip = !flags.vflip;
    else
        return;
    m_session.effects().setMirror(flags);
    showMirror(flags);
}

// Replaces the size list with that of the chosen camera and, if cameraSizes reports a row in
// index640, selects it. The separator affects only the text shown, as sizes are looked up by row.
void CapSetDlg::fillSizes(const QString &separator) {
    int index640 = -1;
    m_sizes = m_session.sources().cameraSizes(&index640);
    // clear() and the first addItem both change the current row; without the flag
    // on_output_changed would take that for the user's choice.
    m_filling = true;
    m_sizeCombo->clear();
    for (const QSize &size : m_sizes)
        m_sizeCombo->addItem(
            QString::asprintf("%d%s%d", size.width(), qPrintable(separator), size.height()));
    m_filling = false;
    // Stays at -1 when cameraSizes sets no row; the range check also protects the lookup in
    // m_sizes.
    if (index640 >= 0 && index640 < int(m_sizes.size())) {
        m_sizeCombo->setCurrentIndex(index640);
        // After the refill row 0 is already current, so setCurrentIndex(0) sends no signal and
        // on_output_changed does not run. The direct call makes sure the size is chosen in that
        // case too.
        m_session.sources().chooseSize(index640, m_sizes[index640]);
    }
}

void CapSetDlg::restartAfterChange() {
    // A stopped camera stays stopped: changing a setting does not switch it on.
    if (!m_session.sources().cameraRunning())
        return;
    if (m_session.sources().restartCamera() == 0)
        return;
    // A restart fails at once only when the chosen camera has gone; a camera in use elsewhere is
    // reported by the camera loop.
    message_widget box(tr("没有检测到摄像头，请连接摄像头后再试！"), this);
    box.setObjectName(QStringLiteral("cameraWarning"));
    // Blocks until the user dismisses the warning; listeners hear of the failure after that.
    box.exec();
    emit cameraRestartFailed();
}

void CapSetDlg::on_cap_changed(int value) {
    // A combo without a current row reports -1, which is no choice.
    if (value < 0 || m_filling)
        return;
    // The camera comes first because cameraSizes takes no camera argument, and the restart comes
    // last so that it finds both the camera and its size chosen.
    m_session.sources().chooseCamera(value);
    fillSizes(QStringLiteral(" * "));
    restartAfterChange();
}

void CapSetDlg::on_output_changed(int value) {
    // The upper bound guards the lookup in m_sizes below.
    if (value < 0 || m_filling || value >= int(m_sizes.size()))
        return;
    m_session.sources().chooseSize(value, m_sizes[value]);
    // The choice is stored either way, but the restart and the signal are for a running camera
    // only.
    if (!m_session.sources().cameraRunning())
        return;
    restartAfterChange();
    emit signalUpdateGuajian();
}

void CapSetDlg::chosePic() {
    QFileDialog dialog(this, tr("选择图片"), QString(), tr("图片文件(*.bmp *.jpg *.png)"));
    dialog.setObjectName(QStringLiteral("idlePictureDialog"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    // A cancelled dialog keeps the picture there is.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // Anything but 0 means the picture was not taken. The message is shown without blocking, so it
    // is made on the heap and deletes itself when closed.
    if (m_session.sources().setIdlePicture(dialog.selectedFiles().first()) != 0) {
        auto *box = new message_widget(tr("无法读取这张图片，请换一张"), this);
        box->setObjectName(QStringLiteral("idlePictureError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
    }
}

void CapSetDlg::UpdateVersion() {
    // The button stays off until onCheckFinished turns it on again, so clicks cannot start a
    // second check while one is under way.
    m_updateButton->setEnabled(false);
    m_updateButton->setToolTip(tr("正在检查…"));
    m_prompter->userCheck();
}

void CapSetDlg::onCheckFinished(int needUpdate) {
    // Done before looking at the result, so a failed check can be tried again.
    m_updateButton->setEnabled(true);
    m_updateButton->setToolTip(tr("检查新版本"));
    if (needUpdate < 0) {
        auto *box = new message_widget(tr("检查更新失败，请稍后再试"), this);
        box->setObjectName(QStringLiteral("updateCheckError"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->show();
        return;
    }
    // Either source is enough: a check that finds nothing does not hide the label while the
    // settings still note an update.
    m_newVersion->setVisible(m_session.settings().needUpdate() != 0 || needUpdate != 0);
}

void CapSetDlg::paintEvent(QPaintEvent *) {
    QPainter painter(this);
    // The window itself is translucent, so this picture, scaled to the full size, is its whole
    // background.
    painter.drawPixmap(rect(), m_background);
}

void CapSetDlg::mousePressEvent(QMouseEvent *event) {
    // With no title bar, the dialog is dragged by its surface. The offset from window corner to
    // cursor is kept for the drag: with the window at 500, 300 and a press at 520, 330 it is 20,
    // 30, and a cursor at 600, 400 then puts the window at 580, 370.
    m_offsetX = event->globalPos().x() - x();
    m_offsetY = event->globalPos().y() - y();
    m_pressed = true;
}

void CapSetDlg::mouseMoveEvent(QMouseEvent *event) {
    if (m_pressed)
        move(event->globalPos().x() - m_offsetX, event->globalPos().y() - m_offsetY);
}

void CapSetDlg::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = false;
}
