/*
 * Builds a fixed-size message card, paints its picture and lets the mouse drag it. The constructor
 * lays out the label above the confirm button, sets the window up as a frameless tool window, and
 * last shrinks the text if it does not fit. Painting loads the background at first use and keeps
 * it. The three mouse handlers share m_pressed and the offsets taken at the press.
 */
#include "ui/widgets/message_widget.h"

#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr QSize kSize(337, 154);
constexpr QSize kConfirmSize(80, 30);
constexpr int kBottomGap = 10;
constexpr int kFontPoints = 11;
constexpr int kSmallestFontPoints = 8;
const QColor kTextColour(142, 142, 142);
} // namespace

message_widget::message_widget(QString text, QWidget *parent)
    : QDialog(parent), m_text(std::move(text)),
      m_backgroundPath(QLatin1String(res::message::kBackground)) {
    // Without this, closing the message as the last open window could end the application.
    setAttribute(Qt::WA_QuitOnClose, false);
    setObjectName(QStringLiteral("messageWidget"));
    setWindowTitle(tr("提示"));

    auto *label = new QLabel(m_text, this);
    label->setObjectName(QStringLiteral("messageText"));
    label->setFont(QFont(QStringLiteral("Microsoft YaHei"), kFontPoints, QFont::Normal));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, kTextColour);
    label->setPalette(palette);
    label->setAlignment(Qt::AlignCenter);
    // A long message wraps inside the fixed card instead of widening it.
    label->setWordWrap(true);

    auto *confirm = new QPushButton(this);
    confirm->setObjectName(QStringLiteral("confirmButton"));
    confirm->setFixedSize(kConfirmSize);
    confirm->setCursor(Qt::PointingHandCursor);
    confirm->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/contentwidget/Resources/set/btn-confirm.png);}"
        "QPushButton:hover{border-image: url(:/contentwidget/Resources/set/btn-confirm.png);}"
        "QPushButton:pressed{border-image: url(:/contentwidget/Resources/set/btn-confirm.png);}"));
    // Return and Enter confirm, as on any dialog; the button holds the focus for them.
    confirm->setDefault(true);
    confirm->setAccessibleName(tr("确定"));
    confirm->setFocus();
    // close() ends the dialog as rejected, so exec() returns the same result after a confirm as
    // after Escape.
    connect(confirm, &QPushButton::clicked, this, &QDialog::close);

    auto *blank = new QLabel(this);
    blank->setFixedHeight(kBottomGap);
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(confirm);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addLayout(row);
    layout->addWidget(blank);

    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAutoFillBackground(false);
    setAttribute(Qt::WA_TranslucentBackground);
    setFixedSize(kSize);
    // A message longer than the card holds (long words of a translation, a long path) is set
    // smaller rather than losing its last lines; the card keeps its size.
    layout->activate();
    QFont font = label->font();
    // Goes from 11 points down to 8 at most, three steps, and stops there even if the text is
    // still too tall.
    while (label->heightForWidth(label->width()) > label->height() &&
           font.pointSize() > kSmallestFontPoints) {
        font.setPointSize(font.pointSize() - 1);
        label->setFont(font);
    }
}

void message_widget::paintEvent(QPaintEvent *) {
    // A window moved to a screen of another pixel ratio gets its picture loaded again.
    if (m_background.isNull() || m_background.devicePixelRatio() != devicePixelRatioF())
        m_background = ArtPixmap::load(m_backgroundPath, devicePixelRatioF());
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(rect(), m_background);
}

void message_widget::mousePressEvent(QMouseEvent *event) {
    const QPoint global = event->globalPos();
    // With the pointer at 500, 400 and the window at 450, 380 the offsets are 50, 20; a move to
    // 520, 410 puts the window at 470, 390.
    m_offsetX = global.x() - pos().x();
    m_offsetY = global.y() - pos().y();
    m_pressed = true;
}

void message_widget::mouseMoveEvent(QMouseEvent *event) {
    if (!m_pressed)
        return;
    const QPoint global = event->globalPos();
    move(global.x() - m_offsetX, global.y() - m_offsetY);
}

void message_widget::mouseReleaseEvent(QMouseEvent *) {
    m_pressed = false;
}
