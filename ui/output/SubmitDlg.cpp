/*
 * Shows a photo with a store and a cancel button and saves it where the user chooses. Store opens
 * a file dialog whose choice reaches storeTo through the event queue; storeTo leaves the writing
 * to PhotoFile. A success emits stored and closes the dialog, while a failed save shows the reason
 * and leaves it open, so the same photo can be tried under another name. The picture is held in
 * m_photo from construction on, and the preview is a scaled copy of it.
 */
#include "ui/output/SubmitDlg.h"

#include "engine/Recorder.h"
#include "platform/Log.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/output/PhotoFile.h"
#include "ui/widgets/ClickButton.h"
#include "ui/widgets/message_widget.h"

#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <ctime>

namespace {
constexpr QSize kSize(337, 368);
constexpr QSize kTopBlank(250, 50);
constexpr QSize kPhotoSize(320, 240);
constexpr QSize kButtonSize(80, 30);
constexpr QSize kBottomBlank(320, 20);
constexpr int kCloseRightGap = 18;
constexpr int kButtonGap = 24;

const char kStoreStyle[] = "QPushButton{border-image: url(:/submitwidget/submit_submit);}"
                           "QPushButton:hover{border-image: url(:/submitwidget/submit_submit);}"
                           "QPushButton:pressed{border-image: url(:/submitwidget/submit_submit);}";
const char kCancelStyle[] = "QPushButton{border-image: url(:/submitwidget/submit_cancel);}"
                            "QPushButton:hover{border-image: url(:/submitwidget/submit_cancel);}"
                            "QPushButton:pressed{border-image: url(:/submitwidget/submit_cancel);}";

QString photoName() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The bound is exclusive, so the number runs from 0 to 32767. It goes into the name along with
    // the local time, which makes a clash between two photos of the same second unlikely.
    const int random = static_cast<int>(QRandomGenerator::global()->bounded(32768));
    return QString::fromStdString(Recorder::formatTimestampName(local, random)) +
           QStringLiteral(".jpg");
}

QString photoFolder() {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The platform may name a pictures folder that does not exist; the file dialog then starts in
    // the home folder.
    return QDir(pictures).exists() ? pictures : QDir::homePath();
}
} // namespace

SubmitDlg::SubmitDlg(const QImage &photo, QWidget *parent)
    : ArtDialog(QLatin1String(res::photo::kBackground), parent), m_photo(photo) {
    setObjectName(QStringLiteral("submitDlg"));
    setWindowTitle(tr("拍照"));
    setFixedSize(kSize);
    buildLayout();
}

void SubmitDlg::buildLayout() {
    auto *topBlank = new QLabel(this);
    // An empty label of fixed size keeps the top row 50 pixels high, so that the photo starts
    // below that strip of the background.
    topBlank->setFixedSize(kTopBlank);
    auto *close = new ClickButton(QLatin1String(res::titlebar::kClose), this);
    close->setObjectName(QStringLiteral("closeButton"));
    close->setCursor(Qt::PointingHandCursor);
    connect(close, &QPushButton::clicked, this, &SubmitDlg::Cancle);
    auto *topRow = new QHBoxLayout;
    topRow->addWidget(topBlank);
    topRow->addStretch();
    topRow->addWidget(close, 0, Qt::AlignVCenter);
    topRow->addSpacing(kCloseRightGap);

    auto *photoLabel = new QLabel(this);
    photoLabel->setObjectName(QStringLiteral("photoLabel"));
    photoLabel->setFixedSize(kPhotoSize);
    photoLabel->setAlignment(Qt::AlignCenter);
    // A null picture leaves the label empty but at its fixed size, so the layout stays the same.
    if (!m_photo.isNull()) {
        // Scaled to device pixels and then marked with the ratio, so the preview stays sharp on
        // dense screens: at ratio 2 a 4:3 photo becomes 640 by 480 pixels and is shown at 320 by
        // 240. Other shapes keep their proportions, so 1920 by 1080 at ratio 1 fits as 320 by 180,
        // centred in the label.
        const qreal ratio = devicePixelRatioF();
        QPixmap shown = QPixmap::fromImage(
            m_photo.scaled(kPhotoSize * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation));
        shown.setDevicePixelRatio(ratio);
        photoLabel->setPixmap(shown);
    }

    auto *store = imageButton("storeButton", kButtonSize, kStoreStyle);
    auto *cancel = imageButton("cancelButton", kButtonSize, kCancelStyle);
    store->setAccessibleName(tr("确定"));
    cancel->setAccessibleName(tr("取消"));
    close->setAccessibleName(tr("关闭"));
    photoLabel->setAccessibleName(tr("拍下的照片"));
    // The answer buttons first, the corner's close last.
    setTabOrder(store, cancel);
    setTabOrder(cancel, close);
    connect(store, &QPushButton::clicked, this, &SubmitDlg::Store);
    connect(cancel, &QPushButton::clicked, this, &SubmitDlg::Cancle);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(store);
    buttonRow->addSpacing(kButtonGap);
    buttonRow->addWidget(cancel);
    buttonRow->addStretch();

    auto *bottomBlank = new QLabel(this);
    bottomBlank->setFixedSize(kBottomBlank);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(topRow);
    layout->addWidget(photoLabel, 0, Qt::AlignHCenter);
    // Takes up the height left over in the fixed-size dialog, which pushes the buttons down to the
    // blank strip at the bottom.
    layout->addStretch();
    layout->addLayout(buttonRow);
    layout->addWidget(bottomBlank, 0, Qt::AlignHCenter);
}

void SubmitDlg::Store() {
    // A further press while the file dialog is open brings that one forward and does not stack a
    // second.
    if (m_saveDialog) {
        m_saveDialog->raise();
        return;
    }
    auto *dialog = new QFileDialog(this, tr("请选择保存路径"), photoFolder(),
                                   QStringLiteral("*.jpg *.png *.gif *.bmp"));
    dialog->setObjectName(QStringLiteral("photoSaveDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // Only a suggestion: the user may type a name without a suffix, and PhotoFile::save completes
    // it.
    dialog->selectFile(photoName());
    connect(dialog, &QFileDialog::fileSelected, this, [this](const QString &path) {
        // Queued: the file dialog finishes closing before a refusal opens a message over us.
        QMetaObject::invokeMethod(
            this, [this, path] { storeTo(path); }, Qt::QueuedConnection);
    });
    m_saveDialog = dialog;
    dialog->open();
}

void SubmitDlg::Cancle() {
    close();
}

bool SubmitDlg::storeTo(const QString &chosen) {
    // An empty name counts as giving up: the dialog closes without a message and nothing is
    // stored.
    if (chosen.isEmpty()) {
        close();
        return false;
    }
    // Saves the full-size photo, not the reduced preview. The result's path can differ from the
    // chosen name by an added ".jpg", which is why stored carries that path.
    const PhotoFile::Result result = PhotoFile::save(m_photo, chosen);
    if (!result.ok) {
        writeLog("photo not stored: " + result.error.toStdString());
        auto *message = new message_widget(result.error, this);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->show();
        return false;
    }
    // Emitted before closing, since a dialog set to delete itself on close should not be relied on
    // afterwards.
    emit stored(result.path);
    close();
    return true;
}
