/*
 * Gathers a problem text, a contact and an optional picture, checks them and hands them to a
 * worker thread for sending. A press on the submit button runs submitFeedback, which lets
 * checkInput judge the input; a problem goes through fieldFor and showMessage, and otherwise the
 * thread starts with the button disabled. The thread's triggerMessage comes back to returnResult,
 * which enables the button again and closes the dialog only after a success. One SubmitThread
 * serves all attempts of a dialog, so its input is set again before each start.
 */
#include "ui/services/HelpFeedbackWidget.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/services/SubmitThread.h"
#include "ui/widgets/PictureFile.h"
#include "ui/widgets/message_widget.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTextEdit>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(380, 300);
// 100 pixels taller than kSize, to make room for the 80-pixel preview row. setPicture switches
// between the two.
constexpr QSize kSizeWithPicture(380, 400);
constexpr QSize kCloseSize(12, 12);
constexpr QSize kUploadSize(60, 20);
constexpr QSize kSubmitSize(80, 30);
constexpr QSize kPreviewSize(80, 80);
constexpr int kContentMaxHeight = 60;
constexpr int kContactMaxHeight = 50;
constexpr int kEditMaxWidth = 200;
constexpr int kGapHeight = 10;
constexpr int kMessageGap = 8;
const QColor kLabelGrey(142, 142, 142);
const QColor kEditGrey(105, 105, 105);

// border-image stretches the picture over the whole button, so the fixed sizes above decide how
// large it appears.
const char kCloseStyle[] =
    "QPushButton{border-image: url(:/titlewidget/close_normal);}"
    "QPushButton:hover{border-image: url(:/titlewidget/close_normal_hover);}"
    "QPushButton:pressed{border-image: url(:/titlewidget/close_normal_press);}";
// All three states name the same picture, so this button does not change under the mouse.
const char kUploadStyle[] =
    "QPushButton{border-image: url(:/set/Resources/set/upload-normal.png);}"
    "QPushButton:hover{border-image: url(:/set/Resources/set/upload-normal.png);}"
    "QPushButton:pressed{border-image: url(:/set/Resources/set/upload-normal.png);}";
const char kSubmitStyle[] = "QPushButton{border-image: url(:/submitwidget/submit_submit);}"
                            "QPushButton:hover{border-image: url(:/submitwidget/submit_submit);}"
                            "QPushButton:pressed{border-image: url(:/submitwidget/submit_submit);}";

QFont textFont() {
    return QFont(QStringLiteral("Microsoft YaHei"), 10, QFont::Normal);
}

QLabel *greyLabel(const QString &text, QWidget *parent) {
    auto *label = new QLabel(text, parent);
    label->setFont(textFont());
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kLabelGrey);
    label->setPalette(palette);
    return label;
}

// With rich text off, pasted formatting is dropped and toPlainText returns what the user sees.
QTextEdit *textEdit(const char *name, const QString &placeholder, int maxHeight, QWidget *parent) {
    auto *edit = new QTextEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setAcceptRichText(false);
    edit->setPlaceholderText(placeholder);
    edit->setMaximumSize(kEditMaxWidth, maxHeight);
    edit->setFont(textFont());
    QPalette palette = edit->palette();
    palette.setColor(QPalette::Text, kEditGrey);
    edit->setPalette(palette);
    return edit;
}
} // namespace

// The thread is a child of the dialog, so an idle one is deleted with it. triggerMessage is
// emitted on the worker while the dialog lives on the GUI thread, so the automatic connection
// queues it and returnResult may touch widgets.
HelpFeedbackWidget::HelpFeedbackWidget(QWidget *parent)
    : ArtDialog(QLatin1String(res::message::kBackground), parent) {
    setObjectName(QStringLiteral("helpFeedbackWidget"));
    setWindowTitle(tr("问题反馈"));
    setFixedSize(kSize);
    buildLayout();
    m_thread = new SubmitThread(this);
    connect(m_thread, &SubmitThread::triggerMessage, this, &HelpFeedbackWidget::returnResult);
}

HelpFeedbackWidget::~HelpFeedbackWidget() {
    if (m_thread->isRunning()) {
        // The post goes on without the dialog; the thread ends and removes itself.
        disconnect(m_thread, nullptr, this, nullptr);
        // Without this the dialog would delete the thread as its child, and the thread's
        // destructor waits for the run to end, freezing the GUI until the post is over.
        m_thread->setParent(nullptr);
        connect(m_thread, &QThread::finished, m_thread, &QObject::deleteLater);
    }
}

void HelpFeedbackWidget::buildLayout() {
    auto *title = new QLabel(tr("问题反馈"), this);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(QFont(QStringLiteral("Microsoft YaHei"), 11, QFont::DemiBold));
    QPalette palette = title->palette();
    palette.setColor(QPalette::WindowText, kLabelGrey);
    title->setPalette(palette);
    auto *close = imageButton("closeButton", kCloseSize, kCloseStyle);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    auto *titleRow = new QHBoxLayout;
    titleRow->addWidget(title, 1);
    titleRow->addWidget(close, 2, Qt::AlignRight);

    contentEdit =
        textEdit("contentEdit", tr("请说说您在使用中遇到的问题"), kContentMaxHeight, this);
    contactEdit = textEdit("contactEdit", tr("请留下您的手机/邮箱/QQ,方便我们联系您"),
                           kContactMaxHeight, this);
    auto *upload = imageButton("uploadButton", kUploadSize, kUploadStyle);
    m_upload = upload;
    connect(upload, &QPushButton::clicked, this, &HelpFeedbackWidget::chosePicture);
    previewLabel = new QLabel(this);
    previewLabel->setObjectName(QStringLiteral("previewLabel"));
    previewLabel->setFixedSize(kPreviewSize);
    previewLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // A hidden widget takes no room in the grid, so row 2 stays collapsed until setPicture shows
    // the preview.
    previewLabel->hide();
    m_previewBlank = new QLabel(this);
    m_previewBlank->hide();

    auto *grid = new QGridLayout;
    grid->addWidget(greyLabel(tr("   问题描述"), this), 0, 0);
    grid->addWidget(contentEdit, 0, 1);
    grid->addWidget(greyLabel(tr("   图片描述"), this), 1, 0);
    grid->addWidget(upload, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_previewBlank, 2, 0);
    grid->addWidget(previewLabel, 2, 1);
    grid->addWidget(greyLabel(tr("   联系方式"), this), 3, 0);
    grid->addWidget(contactEdit, 3, 1);
    auto *gap = new QLabel(this);
    gap->setFixedHeight(kGapHeight);
    grid->addWidget(gap, 4, 0, 1, 2);

    m_submit = imageButton("submitButton", kSubmitSize, kSubmitStyle);
    connect(m_submit, &QPushButton::clicked, this, &HelpFeedbackWidget::submitFeedback);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addStretch();
    buttonRow->addWidget(m_submit);
    buttonRow->addStretch();

    // These names give screen readers words for text boxes without a linked label and for buttons
    // drawn from pictures.
    close->setAccessibleName(tr("关闭"));
    contentEdit->setAccessibleName(tr("问题描述"));
    contactEdit->setAccessibleName(tr("联系方式"));
    upload->setAccessibleName(tr("上传"));
    m_submit->setAccessibleName(tr("确定"));
    // Tab leaves the text boxes instead of typing a tab; the form top to bottom, close last.
    contentEdit->setTabChangesFocus(true);
    contactEdit->setTabChangesFocus(true);
    // Each call places its second widget right after its first, so the pairs form one chain and
    // must stay in this order.
    setTabOrder(contentEdit, upload);
    setTabOrder(upload, contactEdit);
    setTabOrder(contactEdit, m_submit);
    setTabOrder(m_submit, close);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(10, 0, 30, 10);
    layout->addLayout(titleRow);
    layout->addLayout(grid);
    layout->addLayout(buttonRow);
}

// Static and free of widgets, so it can judge input without a dialog. Lengths are QString units:
// 100 pass and 101 fail, and a character outside the basic Unicode plane, such as many emoji,
// counts as two. fieldFor depends on the order of these tests.
QString HelpFeedbackWidget::checkInput(const QString &content, const QString &contact,
                                       const QString &picturePath) {
    if (content.isEmpty())
        return tr("请输入您遇到的问题!");
    if (content.length() > kMaxTextLength)
        return tr("反馈内容不能超过一百个文字!");
    if (contact.isEmpty())
        return tr("请输入您的qq号，方便我们修复后联系您!");
    if (contact.length() > kMaxTextLength)
        return tr("反馈联系方式不能超过一百个文字!");
    // The file is opened at each submit, because it may have gone or become unreadable since it
    // was chosen. An empty path means no picture and skips the check.
    if (!picturePath.isEmpty()) {
        QFile picture(picturePath);
        if (!picture.open(QIODevice::ReadOnly))
            return tr("上传图片错误，请重新上传！");
        // The division rounds down: 1,049,599 bytes give 1024 and pass, while 1,049,600 give 1025
        // and are refused.
        const qint64 kib = picture.size() / 1024;
        picture.close();
        if (kib > kMaxPictureKiB)
            return tr("上传图片大小不能超过1M！");
    }
    return QString();
}

void HelpFeedbackWidget::setServiceSettings(const services::ServiceSettings &settings) {
    m_thread->setServiceSettings(settings);
}

// Cancelling the file dialog returns an empty path, which setPicture takes as no picture, so a
// cancel also drops an earlier choice.
void HelpFeedbackWidget::chosePicture() {
    m_picturePath.clear();
    const QString path = QFileDialog::getOpenFileName(this, tr("选择图片"), QString(),
                                                      tr("图片文件(*.bmp *.jpg *.png)"));
    setPicture(path);
}

// Keeps the stored path, the preview and the dialog height in step: an empty path hides the
// preview and shrinks the dialog to 300, another path shows it at 400.
void HelpFeedbackWidget::setPicture(const QString &path) {
    m_picturePath.clear();
    const QPixmap picture = QPixmap::fromImage(PictureFile::read(path, kPreviewSize));
    if (path.isEmpty()) {
        previewLabel->clear();
        previewLabel->hide();
        setFixedSize(kSize);
        return;
    }
    // The path of the original file is kept for sending; the scaled pixmap serves only the
    // preview. A 400x200 picture, for example, is shown at 80x40.
    m_picturePath = path;
    // An unreadable picture stays chosen: the check at submit tells the user about it.
    previewLabel->setPixmap(picture.isNull() ? QPixmap()
                                             : picture.scaled(kPreviewSize, Qt::KeepAspectRatio,
                                                              Qt::FastTransformation));
    previewLabel->show();
    setFixedSize(kSizeWithPicture);
}

// Repeats the text tests of checkInput in the same order, so a rule changed there must change here
// too or the focus goes to the wrong field. When both texts pass, only the picture can have
// failed, which leaves the upload button.
QWidget *HelpFeedbackWidget::fieldFor(const QString &content, const QString &contact) const {
    if (content.isEmpty() || content.length() > kMaxTextLength)
        return contentEdit;
    if (contact.isEmpty() || contact.length() > kMaxTextLength)
        return contactEdit;
    return m_upload;
}

void HelpFeedbackWidget::submitFeedback() {
    // A message still open is answered first; a second press never stacks a second one.
    if (m_message) {
        // m_message is a QPointer and the message deletes itself on close, so the pointer turns
        // null and the next press gets past this block.
        m_message->raise();
        m_message->activateWindow();
        return;
    }
    // Must come before setInput, which would otherwise overwrite strings the worker is reading.
    if (m_thread->isRunning())
        return;
    const QString content = contentEdit->toPlainText();
    const QString contact = contactEdit->toPlainText();
    const QString problem = checkInput(content, contact, m_picturePath);
    if (!problem.isEmpty()) {
        showMessage(problem, fieldFor(content, contact));
        return;
    }
    // The worker reads its input without a lock, so it has to be complete before start.
    m_thread->setInput(contact, content, m_picturePath);
    m_submit->setEnabled(false);
    m_thread->start(QThread::InheritPriority);
}

void HelpFeedbackWidget::returnResult(QString message, int ok) {
    // Comes before showMessage because a disabled button cannot take the focus that is handed to
    // it when the failure message closes. The fields keep their text for another try.
    m_submit->setEnabled(true);
    if (ok == 0) {
        showMessage(message, m_submit);
        return;
    }
    // Without a parent: the message outlives the dialog that closes after a success.
    auto *done = new message_widget(message);
    // No parent will delete this message, so it has to free itself.
    done->setAttribute(Qt::WA_DeleteOnClose);
    // Puts centre on centre: a 380x300 dialog at (100, 100) has its centre at (289, 249), a
    // 200x100 message has (99, 49), so the message goes to (190, 200).
    done->move(geometry().center() - done->rect().center());
    done->show();
    close();
}

void HelpFeedbackWidget::showMessage(const QString &text, QWidget *field) {
    // The dialog waits for the message; it sits beside the dialog, not over the field it
    // talks about, and the field has the focus once it is closed.
    auto *message = new message_widget(text, this);
    message->setObjectName(QStringLiteral("feedbackMessage"));
    message->setAttribute(Qt::WA_DeleteOnClose);
    // Together with show() this blocks input to the dialog without a nested event loop, so
    // showMessage returns at once.
    message->setWindowModality(Qt::WindowModal);
    message->move(besideDialog(message->size()));
    m_message = message;
    // Passing the dialog as context drops the connection when the dialog is destroyed, so the
    // lambda cannot run after that.
    connect(message, &QDialog::finished, this, [field] {
        if (field)
            field->setFocus();
    });
    message->show();
}

QPoint HelpFeedbackWidget::besideDialog(const QSize &size) const {
    // The frame is included so that the message also clears a title bar drawn by the window
    // system.
    const QRect dialog = frameGeometry();
    const QScreen *screen = this->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect(dialog);
    // Centred on the dialog, then kept on the screen. On a screen 1920 wide, a message 300 wide
    // has 1620 as its highest x, so a dialog centred at 1850 gives 1700, cut to 1620. The qMax
    // keeps the upper bound from falling below the lower one when the message is wider than the
    // screen.
    const int x = qBound(available.left(), dialog.center().x() - size.width() / 2,
                         qMax(available.left(), available.right() + 1 - size.width()));
    // Below the dialog where it fits, else above it, else to its right.
    if (dialog.bottom() + kMessageGap + size.height() <= available.bottom())
        return QPoint(x, dialog.bottom() + kMessageGap);
    // Example: with the screen ending at 1079 and a dialog from 700 to 999, a message 120 high
    // would reach 1127 below, so it goes above at 572.
    if (dialog.top() - kMessageGap - size.height() >= available.top())
        return QPoint(x, dialog.top() - kMessageGap - size.height());
    return QPoint(dialog.right() + kMessageGap, dialog.top());
}
