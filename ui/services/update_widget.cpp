/*
 * Shows an update offer and opens its download page on request. The result code picks the
 * headline, the background and the buttons: 1 gives update and cancel, 2 only update, and 0 or an
 * unknown code only cancel. The constructor stores the texts before buildLayout reads them. A
 * press on the update button sends the stored address through downloadUrl, and only an accepted
 * one reaches the opener.
 */
#include "ui/services/update_widget.h"

#include "platform/Log.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/message_widget.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(421, 435);
constexpr QSize kUpdateButtonSize(104, 30);
constexpr QSize kCancelButtonSize(80, 30);
// The fixed heights add up to 130 + 30 + 12 + 30 + 55 = 257 of the card's 435, so the notes get at
// most 178, less the layout's own spacing.
constexpr int kTopGap = 130;
constexpr int kHeadlineHeight = 30;
constexpr int kNotesIndent = 90;
constexpr int kNotesRightGap = 40;
constexpr int kNotesButtonGap = 12;
constexpr int kBottomGap = 55;
constexpr int kHeadlinePoints = 12;
constexpr int kNotesPoints = 10;
const QColor kGrey(142, 142, 142);

const char kUpdateStyle[] =
    "QPushButton{border-image: url(:/contentwidget/Resources/set/btn-update.png);}"
    "QPushButton:hover{border-image: url(:/contentwidget/Resources/set/btn-update.png);}"
    "QPushButton:pressed{border-image: url(:/contentwidget/Resources/set/btn-update.png);}";
const char kCancelStyle[] = "QPushButton{border-image: url(:/submitwidget/submit_cancel);}"
                            "QPushButton:hover{border-image: url(:/submitwidget/submit_cancel);}"
                            "QPushButton:pressed{border-image: url(:/submitwidget/submit_cancel);}";

QLabel *greyLabel(const QString &text, int points, QWidget *parent) {
    auto *label = new QLabel(parent);
    // Everything shown here comes from the network: never read it as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(QFont(QStringLiteral("Microsoft YaHei"), points, QFont::Normal));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kGrey);
    label->setPalette(palette);
    return label;
}
} // namespace

update_widget::update_widget(QString maxVersion, int result, QString content, QString url,
                             QWidget *parent)
    : ArtDialog(QLatin1String(res::update::kBackground), parent),
      m_title(headline(result, maxVersion)), m_url(std::move(url)), m_content(std::move(content)),
      m_opener([](const QUrl &page) { return QDesktopServices::openUrl(page); }) {
    setObjectName(QStringLiteral("updateWidget"));
    setWindowTitle(tr("版本更新"));
    setFixedSize(kSize);
    // Result 0 means there is nothing newer, and it has a background of its own.
    if (result == 0)
        setBackgroundPath(QLatin1String(res::update::kLatestBackground));
    buildLayout(result);
}

// The version replaces %1 for results 1 and 2; result 0 ignores it. An unknown code leaves the
// headline row empty but still in place.
QString update_widget::headline(int result, const QString &maxVersion) {
    switch (result) {
    case 0:
        return tr("当前版本已为最新版本，无需升级");
    case 1:
        return tr("检测的新版本Vantorelle%1，是否升级？").arg(maxVersion);
    case 2:
        return tr("建议升级到新版本Vantorelle%1").arg(maxVersion);
    default:
        return QString();
    }
}

// Tolerant parsing repairs small slips, such as a space in the path, but adds no scheme: a bare
// host name parses as a relative path without a host and is refused, as are file and mailto
// addresses. A refusal is an empty QUrl, which is what update() tests for.
QUrl update_widget::downloadUrl(const QString &text) {
    const QUrl page(text.trimmed(), QUrl::TolerantMode);
    const QString scheme = page.scheme().toLower();
    if (!page.isValid() || page.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https")))
        return QUrl();
    return page;
}

void update_widget::setUrlOpener(UrlOpener opener) {
    m_opener = std::move(opener);
}

void update_widget::buildLayout(int result) {
    // The empty labels here are spacers that hold the text clear of the card's edges.
    auto *top = new QLabel(this);
    top->setFixedHeight(kTopGap);

    auto *title = greyLabel(m_title, kHeadlinePoints, this);
    title->setObjectName(QStringLiteral("headline"));
    title->setAlignment(Qt::AlignCenter);
    title->setFixedHeight(kHeadlineHeight);

    // Release notes of any length, as plain text: wrapped, and scrolled when they outgrow the
    // card.
    auto *notes = new QPlainTextEdit(this);
    notes->setObjectName(QStringLiteral("releaseNotes"));
    notes->setReadOnly(true);
    notes->setPlainText(m_content);
    notes->setFrameShape(QFrame::NoFrame);
    // Tab reaches the notes so long ones scroll from the keyboard; a click does not select them.
    notes->setFocusPolicy(Qt::TabFocus);
    notes->setAccessibleName(tr("更新说明"));
    notes->setContextMenuPolicy(Qt::NoContextMenu);
    notes->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    notes->setFont(QFont(QStringLiteral("Microsoft YaHei"), kNotesPoints, QFont::Normal));
    // Without the default margin the text starts exactly at the indent.
    notes->document()->setDocumentMargin(0);
    // The viewport paints its own background by default; this and the transparent style let the
    // card's picture show through.
    notes->viewport()->setAutoFillBackground(false);
    notes->setStyleSheet(QStringLiteral(
        "QPlainTextEdit{background: transparent; color: rgb(142, 142, 142);}"
        "QScrollBar:vertical{width: 6px; background: transparent; margin: 0;}"
        "QScrollBar::handle:vertical{background: #e7dff2; border-radius: 3px; min-height: 24px;}"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical{height: 0;}"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical{background: none;}"));
    auto *notesRow = new QHBoxLayout;
    auto *indent = new QLabel(this);
    indent->setFixedWidth(kNotesIndent);
    notesRow->addWidget(indent);
    notesRow->addWidget(notes, 1);
    notesRow->addSpacing(kNotesRightGap);

    auto *update = imageButton("updateButton", kUpdateButtonSize, kUpdateStyle);
    auto *cancel = imageButton("cancelButton", kCancelButtonSize, kCancelStyle);
    update->setAccessibleName(tr("立即升级"));
    cancel->setAccessibleName(tr("取消"));
    connect(update, &QPushButton::clicked, this, &update_widget::update);
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    // An offer with an unknown result still needs a way out: it gets the cancel button.
    const bool showUpdate = result == 1 || result == 2;
    const bool showCancel = result != 2;
    // A button left out of the layout is still a child of the prompt and would appear in its top
    // left corner, so it has to be hidden as well.
    update->setVisible(showUpdate);
    cancel->setVisible(showCancel);
    if (showUpdate)
        buttons->addWidget(update);
    if (showUpdate && showCancel)
        buttons->addSpacing(16);
    if (showCancel)
        buttons->addWidget(cancel);
    buttons->addStretch();

    auto *bottom = new QLabel(this);
    bottom->setFixedHeight(kBottomGap);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(top);
    layout->addWidget(title);
    // The stretch gives the notes all the height the fixed rows leave over.
    layout->addLayout(notesRow, 1);
    layout->addSpacing(kNotesButtonGap);
    layout->addLayout(buttons);
    layout->addWidget(bottom);
}

// Hides QWidget's repaint slot of the same name: within this class update() opens the page, and a
// repaint has to be asked for as QWidget::update().
void update_widget::update() {
    const QUrl page = downloadUrl(m_url);
    // A refused address leaves the prompt open behind the message, so the release notes stay
    // readable.
    if (page.isEmpty()) {
        writeLog("update: refused download address " + m_url.toStdString());
        auto *message = new message_widget(tr("下载地址无效，请稍后再试！"), this);
        message->setAttribute(Qt::WA_DeleteOnClose);
        message->show();
        return;
    }
    // Calling an empty std::function throws, so with no opener set the prompt just closes.
    if (m_opener)
        m_opener(page);
    close();
}
