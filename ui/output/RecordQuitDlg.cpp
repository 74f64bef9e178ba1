/*
 * Builds a fixed-size modal question with two picture buttons and reports the answer through
 * QDialog's accepted and rejected signals. It stops or stores nothing itself: whoever opens it
 * connects to those signals and acts on them. The folder it receives is used only as text in the
 * second label.
 */
#include "ui/output/RecordQuitDlg.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(337, 174);
constexpr QSize kButtonSize(80, 30);
constexpr int kButtonGap = 24;
const QColor kTextColour(142, 142, 142);
const char kConfirmStyle[] =
    "QPushButton{border-image: url(:/contentwidget/Resources/set/btn-confirm.png);}";
const char kCancelStyle[] = "QPushButton{border-image: url(:/submitwidget/submit_cancel);}";
} // namespace

RecordQuitDlg::RecordQuitDlg(const QString &videoFolder, QWidget *parent)
    : ArtDialog(QLatin1String(res::message::kBackground), parent) {
    setObjectName(QStringLiteral("recordQuitDlg"));
    setWindowTitle(tr("退出"));
    setFixedSize(kSize);

    auto *question = new QLabel(tr("正在录制，确定要退出吗？"), this);
    question->setObjectName(QStringLiteral("question"));
    question->setFont(QFont(QStringLiteral("Microsoft YaHei"), 11, QFont::Normal));
    question->setAlignment(Qt::AlignCenter);
    auto *detail = new QLabel(this);
    detail->setObjectName(QStringLiteral("detail"));
    // Set before the text, so that a folder name containing something like "<b>" is shown
    // literally and not read as rich text.
    detail->setTextFormat(Qt::PlainText);
    detail->setText(tr("退出时录制将停止，录像保存在：\n%1").arg(videoFolder));
    detail->setFont(QFont(QStringLiteral("Microsoft YaHei"), 9, QFont::Normal));
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    // QLabel draws its text with the WindowText role, so changing that one colour in each label's
    // own palette is enough.
    for (QLabel *label : {question, detail}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, kTextColour);
        label->setPalette(palette);
    }

    auto *quit = imageButton("quitButton", kButtonSize, kConfirmStyle);
    auto *stay = imageButton("stayButton", kButtonSize, kCancelStyle);
    // The button faces are pictures, so the accessible names tell a screen reader which answer is
    // which.
    quit->setAccessibleName(tr("确定"));
    stay->setAccessibleName(tr("取消"));
    connect(quit, &QPushButton::clicked, this, &QDialog::accept);
    connect(stay, &QPushButton::clicked, this, &QDialog::reject);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(quit);
    row->addSpacing(kButtonGap);
    row->addWidget(stay);
    row->addStretch();

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 18, 16, 14);
    layout->setSpacing(6);
    layout->addWidget(question);
    layout->addWidget(detail);
    layout->addStretch();
    layout->addLayout(row);
    // Focus is asked for the staying button, so that quitting takes a deliberate choice.
    stay->setFocus();
}
