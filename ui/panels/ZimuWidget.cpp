/*
 * Edits the subtitle's settings through the engine, which holds them; beyond its controls the page
 * keeps no copy. The constructor builds the controls, places them from the settings and only then
 * connects their signals, so that filling them in does not count as a user's change. After that
 * each handler passes one value on. Text takes a longer way: it is cut to the character limit if
 * needed, stored, and only then is the user told of the cut.
 */
#include "ui/panels/ZimuWidget.h"

#include "effects/SubtitleSettings.h"
#include "engine/StudioControl.h"
#include "resources/ResourcePaths.h"
#include "ui/widgets/ColorFrame.h"
#include "ui/widgets/NoFocusFrameDelegate.h"
#include "ui/widgets/message_widget.h"

#include <QColorDialog>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QTextEdit>

#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kSpacing = 15;
constexpr QSize kTextBoxMax(200, 50);
constexpr QSize kSwitchSize(46, 16);
constexpr QSize kColourSize(105, 30);
const QColor kLabelColour(142, 142, 142);
// Marked here for the translators and translated by tr() when shown; the context has to be the
// class name, which tr() uses for its lookup.
const char kTooLong[] = QT_TRANSLATE_NOOP("ZimuWidget", "输入文字不能超过30字");

QString comboStyle() {
    return QString("QComboBox{font-family:Microsoft YaHei; font-size:12px;  border: 1px solid "
                   "gray;  border-radius: 2px;  min-width: 5em; padding: 4px  10px  4px  10px;}"
                   "QComboBox::drop-down{subcontrol-origin: padding; subcontrol-position: top "
                   "right; width: 20px;}QComboBox::drop-down{border-left-width: 1px; "
                   "border-left-color: darkgray; border-left-style: solid;  "
                   "border-top-right-radius: 3px;  border-bottom-right-radius:3px;}"
                   "QComboBox::down-arrow{image: url(%1);}QComboBox QAbstractItemView{"
                   "min-height: 100px; border: 1px solid  grey;}")
        .arg(res::subtitle::kComboArrow);
}

// Off and on looks of the switch, chosen by its "on" property.
QString switchStyle() {
    // While held down, the switch shows the picture of the state the click will bring: %2 when
    // off, %1 when on.
    return QString("QPushButton{border-image: url(%1);}QPushButton:hover{border-image: url(%1);}"
                   "QPushButton:pressed{border-image: url(%2);}"
                   "QPushButton[on=\"true\"]{border-image: url(%2);}"
                   "QPushButton[on=\"true\"]:hover{border-image: url(%2);}"
                   "QPushButton[on=\"true\"]:pressed{border-image: url(%1);}")
        .arg(res::subtitle::kSwitchOff, res::subtitle::kSwitchOn);
}

void showStudioMessage(const QString &text, QWidget *parent) {
    // exec() returns only once the box is closed, and events go on being handled meanwhile, so the
    // page can change before this call ends.
    message_widget box(text, parent);
    box.exec();
}

QColor textColourOf(const SubtitleSettings &s) {
    return QColor(s.zimu_color_r, s.zimu_color_g, s.zimu_color_b);
}

QColor bandColourOf(const SubtitleSettings &s) {
    return QColor(s.zimu_bkcolor_r, s.zimu_bkcolor_g, s.zimu_bkcolor_b);
}

// UTF-16 position -> index of the character (code point) it starts.
int characterIndex(const QString &text, int utf16Position) {
    // Counts a surrogate pair at its high half. In a text of "a", an emoji and "b", position 3
    // gives 2, because the low half at position 2 is skipped. An unpaired surrogate counts as one
    // character.
    int characters = 0;
    for (int i = 0; i < utf16Position && i < text.size(); ++i) {
        if (!(text.at(i).isLowSurrogate() && i > 0 && text.at(i - 1).isHighSurrogate()))
            ++characters;
    }
    return characters;
}

// Character index -> UTF-16 position in the text.
int utf16Position(const std::vector<uint> &characters, int index) {
    // The reverse way: "a", an emoji and "b" with index 2 give 1 + 2 = 3. An index past the end
    // gives the text's full length.
    int position = 0;
    for (int i = 0; i < index && i < static_cast<int>(characters.size()); ++i)
        position += QChar::requiresSurrogates(characters[i]) ? 2 : 1;
    return position;
}

} // namespace

ZimuWidget::ZimuWidget(StudioControl &session, QWidget *parent)
    : QWidget(parent), m_session(session), m_showMessage(showStudioMessage),
      m_colourDialog([](const QColor &initial) {
          return QColorDialog::getColor(initial, nullptr, QString());
      }) {
    setObjectName("subtitlePage");
    buildLayout();
    startFromSettings();

    // qOverload picks the signal that carries the index, since QComboBox also overloads it with
    // the item's text.
    connect(m_font, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZimuWidget::on_ziti_changed);
    connect(m_size, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZimuWidget::on_zihao_changed);
    connect(m_motion, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZimuWidget::on_gundong_changed);
    connect(m_position, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZimuWidget::on_position_changed);
    connect(m_alpha, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &ZimuWidget::on_alpha_changed);
    connect(m_text, &QTextEdit::textChanged, this, &ZimuWidget::on_zimu_content_changed);
    connect(m_switch, &QPushButton::clicked, this, &ZimuWidget::on_zimuKey_click);
    connect(m_textColour, &ColorFrame::clickSignal, this, &ZimuWidget::on_color_frame_click);
    connect(m_bandColour, &ColorFrame::clickSignal, this, &ZimuWidget::on_bk_color_frame_click);
}

void ZimuWidget::buildLayout() {
    const QFont font("Microsoft YaHei", 10, QFont::Normal);
    QPalette grey = palette();
    grey.setColor(QPalette::WindowText, kLabelColour);
    grey.setColor(QPalette::Text, kLabelColour);

    auto *grid = new QGridLayout(this);
    grid->setSpacing(kSpacing);
    auto addRow = [&](int row, const char *label, QWidget *control) {
        auto *text = new QLabel(tr(label), this);
        text->setFont(font);
        text->setPalette(grey);
        // The row's label names its control for screen readers.
        text->setBuddy(control);
        grid->addWidget(text, row, 0);
        // AlignLeft keeps the control at its own width instead of stretching it across the cell.
        grid->addWidget(control, row, 1, Qt::AlignLeft);
        grid->addWidget(new QLabel(this), row, 2);
    };
    auto combo = [&](const char *name, std::initializer_list<const char *> items) {
        auto *box = new QComboBox(this);
        box->setObjectName(name);
        for (const char *item : items)
            box->addItem(tr(item));
        // setItemDelegate takes no ownership, so the box is made the delegate's parent and deletes
        // it.
        box->setItemDelegate(new NoFocusFrameDelegate(box));
        box->setStyleSheet(comboStyle());
        return box;
    };

    m_text = new QTextEdit(this);
    m_text->setObjectName("subtitleText");
    m_text->setMaximumSize(kTextBoxMax);
    m_text->setFont(font);
    m_text->setPalette(grey);
    m_text->setPlaceholderText(tr("吐槽两句吧, 老板"));
    // Pasted formatting is dropped, since only plain text is read from the box.
    m_text->setAcceptRichText(false);
    // Tab moves on to the next control instead of adding a tab character to the subtitle.
    m_text->setTabChangesFocus(true);
    m_switch = new QPushButton(this);
    m_switch->setObjectName("subtitleSwitch");
    m_switch->setFixedSize(kSwitchSize);
    m_switch->setCursor(Qt::PointingHandCursor);
    m_switch->setFocusPolicy(Qt::TabFocus);
    // Checked while the subtitle shows, so screen readers tell on from off.
    m_switch->setCheckable(true);
    m_switch->setStyleSheet(switchStyle());
    setSwitchLook(false);
    // An entry's place in these lists is the value handed to the engine and read back from the
    // settings, so reordering one would change what existing settings mean: a saved position 1
    // picks the second entry.
    m_position =
        combo("subtitlePosition", {QT_TR_NOOP("底部"), QT_TR_NOOP("中部"), QT_TR_NOOP("顶部")});
    m_alpha =
        combo("subtitleAlpha", {QT_TR_NOOP("半透明"), QT_TR_NOOP("透明"), QT_TR_NOOP("不透明")});
    m_font = combo("subtitleFont", {QT_TR_NOOP("微软雅黑"), QT_TR_NOOP("黑体"),
                                    QT_TR_NOOP("华中新魏"), QT_TR_NOOP("宋体")});
    m_size = combo("subtitleSize", {"12", "24", "36", "48", "60", "72", "84", "96"});
    m_motion = combo("subtitleMotion",
                     {QT_TR_NOOP("静止"), QT_TR_NOOP("从左到右"), QT_TR_NOOP("从右到左")});

    m_textColour = new ColorFrame(this);
    m_textColour->setObjectName("subtitleColour");
    m_textColour->setKind(ColorFrame::TextColor);
    m_bandColour = new ColorFrame(this);
    m_bandColour->setObjectName("subtitleBackColour");
    m_bandColour->setKind(ColorFrame::BackColor);
    for (ColorFrame *frame : {m_textColour, m_bandColour}) {
        frame->setFixedSize(kColourSize);
        // The picker opens on the colour the subtitle has now.
        frame->setPicker([this, frame](const QColor &) {
            // The settings are read when the picker opens, and m_colourDialog is looked up then
            // too, so a dialog set later with setColourDialog is used. The colour passed in by the
            // frame is ignored.
            const SubtitleSettings s = m_session.effects().subtitle();
            return m_colourDialog(frame == m_textColour ? textColourOf(s) : bandColourOf(s));
        });
    }

    addRow(0, QT_TR_NOOP("字幕内容      "), m_text);
    addRow(1, QT_TR_NOOP("字幕开关"), m_switch);
    addRow(2, QT_TR_NOOP("显示位置"), m_position);
    addRow(3, QT_TR_NOOP("背景透明"), m_alpha);
    addRow(4, QT_TR_NOOP("字幕字体"), m_font);
    addRow(5, QT_TR_NOOP("字幕字号"), m_size);
    addRow(6, QT_TR_NOOP("字幕颜色"), m_textColour);
    addRow(7, QT_TR_NOOP("背景颜色"), m_bandColour);
    addRow(8, QT_TR_NOOP("滚动方向"), m_motion);
    // Row 9 is empty and takes the surplus height, so the rows above keep together.
    grid->setRowStretch(9, 1);
    setFixedWidth(kWidth);
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
}

// The saved choices are what the user expects to see; nothing is applied again.
void ZimuWidget::startFromSettings() {
    const SubtitleSettings s = m_session.effects().subtitle();
    const auto place = [](QComboBox *box, int index) {
        const QSignalBlocker blocker(box);
        // A saved index outside the list leaves the box on its first entry.
        if (index >= 0 && index < box->count())
            box->setCurrentIndex(index);
    };
    place(m_position, s.zimu_pos_index);
    place(m_alpha, s.zimu_alpha_index);
    place(m_font, s.zimu_font_index);
    place(m_size, s.zimu_size_index);
    place(m_motion, s.zimu_direct_index);
    QString text = QString::fromStdString(s.subtitleText());
    // On the first start the welcome line speaks the studio's language; a text the user wrote
    // is never replaced.
    if (m_session.settings().firstRun() && s.subtitleText() == SubtitleSettings::kDefaultText) {
        const QString own =
            QCoreApplication::translate("SubtitleSettings", SubtitleSettings::kDefaultText);
        // Without a translation translate() returns the source text, so the two are equal and
        // nothing is written. Otherwise the text has to be stored here by hand, because the box's
        // textChanged is blocked below and not yet connected.
        if (own != text) {
            text = own;
            m_session.effects().setSubtitleText(own.toStdString());
        }
    }
    {
        const QSignalBlocker blocker(m_text);
        m_text->setPlainText(text);
        m_text->moveCursor(QTextCursor::End);
    }
    setSwitchLook(m_session.effects().subtitleOn());
    m_textColour->setPalette(QPalette(textColourOf(s)));
    m_bandColour->setPalette(QPalette(bandColourOf(s)));
}

bool ZimuWidget::isOn() const {
    return m_session.effects().subtitleOn();
}

void ZimuWidget::on_ziti_changed(int index) {
    m_session.effects().setSubtitleFont(index);
}

void ZimuWidget::on_zihao_changed(int index) {
    m_session.effects().setSubtitleSize(index);
}

void ZimuWidget::on_gundong_changed(int index) {
    m_session.effects().setSubtitleMotion(index);
}

void ZimuWidget::on_position_changed(int index) {
    m_session.effects().setSubtitlePosition(index);
}

void ZimuWidget::on_alpha_changed(int index) {
    m_session.effects().setSubtitleAlpha(index);
}

void ZimuWidget::on_zimuKey_click() {
    // The engine's state decides, not the button's: Qt has already flipped the checked state by
    // the time clicked arrives, and setSwitchLook sets it to match.
    const bool on = !m_session.effects().subtitleOn();
    setSwitchLook(on);
    m_session.effects().setSubtitleOn(on);
}

void ZimuWidget::on_zimu_content_changed() {
    // A change made while the message is up (the message runs its own event loop) comes back
    // here; the outer call then goes round again with the box's newest text.
    if (m_inTextChange) {
        m_changedMeanwhile = true;
        return;
    }
    m_inTextChange = true;
    do {
        m_changedMeanwhile = false;
        const QString text = m_text->toPlainText();
        // The limit counts code points, not QChars: 30 characters that each need a surrogate pair
        // fill 60 QChars and still pass.
        const bool cut = characterIndex(text, text.size()) > kMaxCharacters;
        if (cut)
            cutToLimit();
        // Read from the box again, because cutToLimit may have shortened it. Stored before the
        // message, so the engine has the cut text while the message waits.
        m_session.effects().setSubtitleText(m_text->toPlainText().toStdString());
        if (cut)
            m_showMessage(tr(kTooLong), this);
    } while (m_changedMeanwhile);
    m_inTextChange = false;
}

// Takes the surplus characters away just before the cursor (what was typed or pasted last);
// whatever cannot come from there comes from the end. Characters are whole code points.
void ZimuWidget::cutToLimit() {
    // Relies on the caller having found more than kMaxCharacters, so surplus is at least 1. With
    // 33 characters and the cursor at 10, characters 7 to 9 go and the cursor lands on 7. With the
    // cursor at 2, the first two go and resize drops the last one.
    const QString text = m_text->toPlainText();
    const QVector<uint> ucs4 = text.toUcs4();
    std::vector<uint> characters(ucs4.begin(), ucs4.end());
    const int surplus = static_cast<int>(characters.size()) - kMaxCharacters;
    const int cursor = characterIndex(text, m_text->textCursor().position());
    const int beforeCursor = std::min(surplus, cursor);
    characters.erase(characters.begin() + (cursor - beforeCursor), characters.begin() + cursor);
    characters.resize(kMaxCharacters);
    const int newCursor = cursor - beforeCursor;
    // Without the blocker, setPlainText would re-enter on_zimu_content_changed, set
    // m_changedMeanwhile and cause a needless further round.
    const QSignalBlocker blocker(m_text);
    m_text->setPlainText(QString::fromUcs4(characters.data(), static_cast<int>(characters.size())));
    QTextCursor place = m_text->textCursor();
    // setPlainText has put the cursor at the start, and QTextCursor counts in UTF-16 units, so the
    // character index is converted back.
    place.setPosition(utf16Position(characters, newCursor));
    m_text->setTextCursor(place);
}

void ZimuWidget::on_bk_color_frame_click() {
    m_session.effects().setSubtitleBackColour(m_bandColour->color());
}

void ZimuWidget::on_color_frame_click() {
    m_session.effects().setSubtitleColour(m_textColour->color());
}

// A style sheet's property selector is weighed when the widget is polished, so a new "on" value
// shows only after unpolish and polish. setChecked emits no clicked, so the switch's handler is
// not called again.
void ZimuWidget::setSwitchLook(bool on) {
    m_switch->setProperty("on", on);
    m_switch->setChecked(on);
    m_switch->style()->unpolish(m_switch);
    m_switch->style()->polish(m_switch);
}
