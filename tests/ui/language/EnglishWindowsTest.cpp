// The studio in English: how the language follows the user's locale, and every window and dialog
// opened with the English translation installed. In each, no visible text, tool tip or
// accessible name keeps a Chinese character (the virtual camera's device name aside, which other
// programs show as it is) and no label or button text is cut; each is saved as a screenshot
// (en-*.png) for a person to look at.
// The engine's composed messages read in English with their parts kept, and the pictures with
// words come in English at the size of the Chinese ones.
#include "FakeStudio.h"

#include "effects/CFaceBeauty.h"
#include "effects/SubtitleSettings.h"
#include "engine/EngineMessageText.h"
#include "engine/FrameFeed.h"
#include "engine/Recorder.h"
#include "platform/ProfileIni.h"
#include "resources/ArtPixmap.h"
#include "resources/ResourcePaths.h"
#include "ui/capture/CapScreenToolWidget.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/guide/WelcomeWidget.h"
#include "ui/main/MainWidget.h"
#include "ui/main/TrayMenu.h"
#include "ui/output/RecordQuitDlg.h"
#include "ui/output/SubmitDlg.h"
#include "ui/panels/ZimuWidget.h"
#include "ui/services/HelpFeedbackWidget.h"
#include "ui/services/update_widget.h"
#include "ui/sound/yinxiao_widget.h"
#include "ui/style/QtLanguage.h"
#include "ui/style/StudioStyle.h"
#include "ui/widgets/message_widget.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QResource>
#include <QTextEdit>
#include <QXmlStreamReader>
#include <QtTest>

namespace {

// The name the virtual camera has in other programs' camera lists; it stays as it is.
const QString kDeviceName = QStringLiteral("Vantorelle直播伴侣");

// Takes the text by value because it cuts the device name out of its own copy first. A tool tip
// made of that name and English words passes, while one Chinese character outside the name fails
// it.
bool hasChinese(QString text) {
    text.remove(kDeviceName);
    for (const QChar c : text) {
        const ushort u = c.unicode();
        // The first range runs from CJK punctuation such as 。 (U+3002) through kana to the common
        // ideographs. The second takes full-width forms such as ！ (U+FF01), so an English text
        // that kept Chinese punctuation is caught as well.
        if ((u >= 0x3000 && u <= 0x9fff) || (u >= 0xff00 && u <= 0xffef))
            return true;
    }
    return false;
}

// Walks up the parents and prepends each one, so the path reads from the outermost window down to
// the widget. A widget without an object name shows its class twice, as in /QLabel(QLabel). Both
// parts go in with one arg() call, so a "%2" inside a name is not filled.
QString where(const QWidget *widget) {
    QString path;
    for (const QWidget *w = widget; w; w = w->parentWidget())
        path.prepend(QStringLiteral("/%1(%2)").arg(
            w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className())
                                      : w->objectName(),
            QString::fromLatin1(w->metaObject()->className())));
    return path;
}

// Width and height a plain text needs in a font, line by line: the advance of the widest line,
// and the ink of a single line (CJK fonts' line spacing is far taller than their glyphs).
QSize textSize(const QFontMetrics &metrics, const QString &text) {
    int width = 0;
    // Splitting gives at least one line even for an empty text, so the size below is always chosen
    // from one line or more.
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString &line : lines)
        width = qMax(width, metrics.horizontalAdvance(line));
    // A single line is measured by its ink, several lines by full line spacing, as the gaps
    // between them then count. With a spacing of 20, "a\nb" needs 40 however low its letters are.
    const int height = lines.size() == 1 ? metrics.tightBoundingRect(text).height()
                                         : lines.size() * metrics.lineSpacing();
    return QSize(width, height);
}

// Every visible text of a window and its children: Chinese left over, and texts their widget
// cuts. Returns one line per problem.
QStringList textProblems(QWidget *window) {
    // The problems are collected instead of failing at the first one, so one run names each text
    // that needs work and the caller can still save the picture.
    QStringList problems;
    auto chinese = [&problems](const QWidget *widget, const char *what, const QString &text) {
        if (hasChinese(text))
            problems << QStringLiteral("%1 %2 keeps Chinese: %3").arg(where(widget), what, text);
    };
    // findChildren() goes down through all levels but leaves out the window itself, which is added
    // in front so that its own tool tip and accessible texts are looked at too.
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    chinese(window, "title", window->windowTitle());
    for (QWidget *widget : widgets) {
        // isVisibleTo() asks whether the widget would show with the window, so pages hidden behind
        // another tab are passed over. A page is therefore checked only when a test has switched
        // to it before calling checkWindow().
        if (!widget->isVisibleTo(window) && widget != window)
            continue;
        // These three are read before the branches by type, so they are checked for plain widgets
        // too, and for labels and buttons that have no text.
        chinese(widget, "tool tip", widget->toolTip());
        chinese(widget, "accessible name", widget->accessibleName());
        chinese(widget, "accessible description", widget->accessibleDescription());
        if (auto *label = qobject_cast<QLabel *>(widget)) {
            const QString text = label->text();
            // textSize() measures plain text; with rich text it would count the tags as letters.
            // Such labels leave the loop here, before both the language check and the size check.
            if (text.isEmpty() || Qt::mightBeRichText(text))
                continue;
            chinese(label, "text", text);
            // contentsRect() already leaves out the frame and the contents margins; the label's
            // own margin comes off each side as well. A contents width of 100 with a margin of 4
            // leaves 92 for the text.
            const QRect room = label->contentsRect().adjusted(label->margin(), label->margin(),
                                                              -label->margin(), -label->margin());
            // Where a wrapped text breaks depends on the label's width, so the label is asked for
            // the height it needs at its present width. textSize() would take the whole text as
            // one long line and report a cut that is not there.
            if (label->wordWrap()) {
                if (label->heightForWidth(label->width()) > label->height())
                    problems << QStringLiteral("%1 wraps to more lines than it has room for: %2")
                                    .arg(where(label), text);
                continue;
            }
            const QSize need = textSize(label->fontMetrics(), text);
            // The width has to fit exactly, the height may run over by 2 pixels: ink 22 high
            // passes in a room of 20, 23 does not. The text is filled into the message last, so a
            // "%1" in it is not mistaken for a place.
            if (need.width() > room.width() || need.height() > room.height() + 2)
                problems << QStringLiteral("%1 cuts its text (%2x%3 in %4x%5): %6")
                                .arg(where(label))
                                .arg(need.width())
                                .arg(need.height())
                                .arg(room.width())
                                .arg(room.height())
                                .arg(text);
        } else if (auto *button = qobject_cast<QAbstractButton *>(widget)) {
            const QString text = button->text();
            if (text.isEmpty())
                continue;
            chinese(button, "text", text);
            // An icon takes its width and a gap of 4 from the text's room: a 16 pixel icon leaves
            // 20 pixels less. Without an icon nothing is taken off, as iconSize() has a value even
            // then.
            const int iconRoom = button->icon().isNull() ? 0 : button->iconSize().width() + 4;
            const QSize need = textSize(button->fontMetrics(), text);
            // The need is held against the button's whole width and height. Padding that a style
            // adds inside the button is not subtracted.
            if (need.width() + iconRoom > button->width() || need.height() > button->height() + 2)
                problems << QStringLiteral("%1 cuts its text (%2 wide in %3): %4")
                                .arg(where(button))
                                .arg(need.width() + iconRoom)
                                .arg(button->width())
                                .arg(text);
        } else if (auto *combo = qobject_cast<QComboBox *>(widget)) {
            // Room left of the drop-down arrow.
            const int room = combo->width() - 24;
            // Goes through the whole list and not just the current item, since the user may choose
            // any of them and it must then fit the closed box.
            for (int i = 0; i < combo->count(); ++i) {
                const QString item = combo->itemText(i);
                chinese(combo, "item", item);
                if (combo->fontMetrics().horizontalAdvance(item) > room)
                    problems << QStringLiteral("%1 cuts its item: %2").arg(where(combo), item);
            }
        } else if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
            // Only the placeholder belongs to the studio. What stands in the editor is the user's
            // text and may be Chinese, so it is not looked at; the same holds for line edits
            // below.
            chinese(edit, "placeholder", edit->placeholderText());
        } else if (auto *line = qobject_cast<QLineEdit *>(widget)) {
            chinese(line, "placeholder", line->placeholderText());
        }
    }
    return problems;
}

// The folder and its parents are made when needed, and mkpath() also succeeds when they exist. A
// failed save ends this helper and marks the running test as failed, but the caller goes on with
// its next line.
void saveScreenshot(QWidget *widget, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QString file = QStringLiteral("en-%1.png").arg(name);
    if (widget->devicePixelRatioF() > 1.0)
        file.insert(file.lastIndexOf(QLatin1Char('.')),
                    QStringLiteral("@%1x").arg(widget->devicePixelRatioF()));
    QVERIFY(widget->grab().save(QStringLiteral(SCREENSHOT_DIR "/") + file));
}

// Shows a window, checks its texts and saves it.
void checkWindow(QWidget *window, const QString &name) {
    // Tests call this several times on one window after switching its page; a window already on
    // screen is left as it is.
    if (!window->isVisible())
        window->show();
    // QVERIFY returns from this function only. After a failure here the test that called it still
    // runs its next lines, and Qt Test reports the test as failed.
    QVERIFY(QTest::qWaitForWindowExposed(window));
    // Lets pending layout and paint events run, so the sizes read next are those the user would
    // see.
    QTest::qWait(50);
    // The picture is saved after the texts are read but before the verdict, so a window with cut
    // texts still leaves a screenshot that shows where.
    const QStringList problems = textProblems(window);
    saveScreenshot(window, name);
    // QVERIFY2 takes a single message, so the details go out as one warning for each problem and
    // the failure itself gives the name and the number of problems.
    for (const QString &problem : problems)
        qWarning("%s", qPrintable(problem));
    QVERIFY2(problems.isEmpty(),
             qPrintable(QStringLiteral("%1: %2 texts Chinese or cut (listed above)")
                            .arg(name)
                            .arg(problems.size())));
}

// Reads the picture for a given locale without touching the application's default one, which lets
// a test hold both languages side by side. Where a path has no variant for the locale, Qt falls
// back to the general one. An unknown path gives no bytes and so a null image.
QImage pictureIn(const char *path, const QLocale &locale) {
    QResource resource(QString::fromLatin1(path), locale);
    const QByteArray bytes = resource.uncompressedData();
    return QImage::fromData(bytes);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and a slot ending in _data fills the
// table for the one of the same name. The tests share one application and the language that
// initTestCase() installs in it.
class EnglishWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void chosenFromTheLocale_data();
    void chosenFromTheLocale();
    void followsTheEnvironment();
    void everyTextIsTranslated();
    void picturesWithWordsComeInEnglish();
    void engineMessagesReadInEnglish_data();
    void engineMessagesReadInEnglish();
    void guide();
    void studioPagesAndTabs();
    void studioMessages();
    void welcomeLineOnTheFirstStart_data();
    void welcomeLineOnTheFirstStart();
    void settingsDialog();
    void desktopCaptureTools();
    void soundBoard();
    void feedbackAndUpdateDialogs();
    void recordAndPhotoDialogs();
    void trayMenu();
    void qtDialogsSpeakEnglish();
    // Has to stay last: it installs Chinese for the whole application and does not switch back, so
    // any test after it would find Chinese windows.
    void chineseAgainAsToday();
};

void EnglishWindowsTest::initTestCase() {
    // The tests open and close one window after another. Without this the application would ask to
    // quit when the last visible one closes, in the middle of the run.
    QApplication::setQuitOnLastWindowClosed(false);
    // When this fails, Qt Test skips the other tests, so a missing translation shows as one clear
    // failure and not as a long list of Chinese texts.
    QVERIFY2(QtLanguage::install(*qApp, StudioLanguage::English),
             "the English translation is not compiled in");
    QCOMPARE(QtLanguage::current(), StudioLanguage::English);
    // Comes after the language, because the pictures are picked by the default locale that
    // installing the language sets.
    ArtPixmap::registerCollection();
    StudioStyle::apply(*qApp);
}

// The rows fix the choice: Chinese in the list gives Chinese, even behind German; other real
// languages without Chinese give English, as there is no translation closer to them; a list that
// names no language gives Chinese.
void EnglishWindowsTest::chosenFromTheLocale_data() {
    QTest::addColumn<QStringList>("languages");
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese, China") << QStringList{"zh-CN"} << false;
    QTest::newRow("Chinese, Taiwan") << QStringList{"zh-TW", "zh"} << false;
    QTest::newRow("English, US") << QStringList{"en-US", "en"} << true;
    QTest::newRow("English, UK") << QStringList{"en-GB"} << true;
    QTest::newRow("German only") << QStringList{"de-DE", "de"} << true;
    QTest::newRow("German, then Chinese") << QStringList{"de-DE", "zh-CN"} << false;
    QTest::newRow("French, then English") << QStringList{"fr-FR", "en-US"} << true;
    // "C" stands for no language at all, so it has to end like the empty list in the next row and
    // not like German, which is also neither Chinese nor English.
    QTest::newRow("C locale") << QStringList{"C"} << false;
    QTest::newRow("nothing set") << QStringList{} << false;
}

// Hands the list to choose() and compares the answer without installing it, so the machine's own
// locale plays no part and the application stays English for the later tests.
void EnglishWindowsTest::chosenFromTheLocale() {
    QFETCH(QStringList, languages);
    QFETCH(bool, english);
    QCOMPARE(QtLanguage::choose(languages) == StudioLanguage::English, english);
}

// Run by CTest with the locale variables set as a user would (LANG, LANGUAGE, LC_ALL).
void EnglishWindowsTest::followsTheEnvironment() {
    // Only "en" expects English; any other value expects a different answer from fromSystem(). In
    // a plain run the variable is not set and the test is skipped, since the machine's locale
    // could be anything.
    const QByteArray expected = qgetenv("VH_EXPECTED_LANGUAGE");
    if (expected.isEmpty())
        QSKIP("run with VH_EXPECTED_LANGUAGE and a locale");
    QCOMPARE(QtLanguage::fromSystem() == StudioLanguage::English, expected == "en");
}

// The translation file in the repository: every entry translated, into English, with the places
// of its source's variable parts (a lost "%2" would drop a part of the message).
void EnglishWindowsTest::everyTextIsTranslated() {
    QFile file(QStringLiteral(TRANSLATION_FILE));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&file);
    static const QRegularExpression place(QStringLiteral("%\\d"));
    // Sorting makes the order of the places irrelevant, as a translation may turn a sentence
    // round: "%1 of %2" and "%2: %1" both give %1, %2. Repeats stay in the list, so using a place
    // once where the source has it twice counts as a difference.
    auto places = [](const QString &text) {
        QStringList found;
        for (auto it = place.globalMatch(text); it.hasNext();)
            found << it.next().captured();
        found.sort();
        return found;
    };
    int messages = 0;
    // Kept from one element to the next: in the file a message's source stands before its
    // translation, so this holds the matching text when the translation is read.
    QString source;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("source")) {
            source = xml.readElementText();
        } else if (xml.name() == QLatin1String("translation")) {
            // Read before readElementText(), which moves the reader on to the closing tag, where
            // the attributes of the opening one can no longer be asked for.
            const QString type = xml.attributes().value(QLatin1String("type")).toString();
            const QString english = xml.readElementText();
            ++messages;
            // Qt's tools mark entries that are unfinished or no longer used with a type, so any
            // type fails the entry, as does a translation made of blanks.
            QVERIFY2(type.isEmpty() && !english.trimmed().isEmpty(),
                     qPrintable(QStringLiteral("not translated: ") + source));
            QVERIFY2(!hasChinese(english), qPrintable(english));
            QVERIFY2(places(english) == places(source), qPrintable(english));
        }
    }
    // atEnd() also becomes true on a parse error. Without this check a file broken halfway would
    // end the loop early and pass with the entries read so far.
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    // A well-formed file without a single translation would run none of the checks above; this
    // keeps it from passing.
    QVERIFY(messages > 0);
}

void EnglishWindowsTest::picturesWithWordsComeInEnglish() {
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    // Pictures carrying words differ; every picture keeps its size, at 1x and 2x.
    for (const char *path : {res::preview::kStartButton, res::toolbar::kRecord,
                             res::guide::kSettingsPage, res::beauty::kWhiten, res::photo::kStore}) {
        const QImage zh = pictureIn(path, chinese);
        const QImage en = pictureIn(path, english);
        // Checked before the comparison because a missing picture differs from a present one and
        // would otherwise count as translated.
        QVERIFY2(!zh.isNull() && !en.isNull(), path);
        QVERIFY2(zh != en, path);
    }
    for (const char *path : res::kPictures) {
        for (const QString &name :
             {QString::fromLatin1(path), QString::fromLatin1(path) + QStringLiteral("@2x")}) {
            // A picture without words may exist once for both languages; both reads then give the
            // same image and the sizes agree by themselves. A variant of another size would shift
            // the layout that was made for the Chinese one.
            const QImage zh = pictureIn(name.toLatin1().constData(), chinese);
            const QImage en = pictureIn(name.toLatin1().constData(), english);
            QVERIFY2(zh.size() == en.size(), qPrintable(name));
        }
    }
    // What the windows load follows the default locale the language set.
    const QImage shown = ArtPixmap::load(QLatin1String(res::preview::kStartButton), 1.0).toImage();
    // QImage compares the pixel format as well as the picture, and an image that went through a
    // pixmap may come back in another format. Converting both sides leaves only the pixels to
    // differ.
    QCOMPARE(shown.convertToFormat(QImage::Format_ARGB32_Premultiplied),
             pictureIn(res::preview::kStartButton, english)
                 .convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// Each message is filled in before it goes into the table, so the translation sees one finished
// text, as the engine delivers it, and has to find the template and the parts in it again. The
// second column lists the parts that must come through letter for letter.
void EnglishWindowsTest::engineMessagesReadInEnglish_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("kept");
    const std::string path = "assets/face_beautification.bundle";
    QTest::newRow("disk full") << QString::fromUtf8(Recorder::kDiskFullText) << QStringList{};
    QTest::newRow("missing bundle")
        << QString::fromStdString(platform::fillTemplate(CFaceBeauty::kMissingBundleText, {path}))
        << QStringList{QString::fromStdString(path)};
    QTest::newRow("feed taken") << QString::fromStdString(
                                       platform::fillTemplate(FrameFeed::kForeignOwnerText,
                                                              {"/dev/shm/MYSHARE: owner 1001"}))
                                << QStringList{QStringLiteral("/dev/shm/MYSHARE: owner 1001")};
    // The file's name is the user's: Chinese in it stays, and a "%2" in the reason is no place.
    QTest::newRow("settings unreadable")
        << QString::fromStdString(platform::fillTemplate(
               platform::kProfileUnreadableText,
               {"Permission denied %2", "/home/u/.config/VantorelleBanlv/Config/配置.ini"}))
        << QStringList{QStringLiteral("Permission denied %2"),
                       QStringLiteral("/home/u/.config/VantorelleBanlv/Config/配置.ini")};
}

void EnglishWindowsTest::engineMessagesReadInEnglish() {
    QFETCH(QString, message);
    QFETCH(QStringList, kept);
    const QString shown = EngineMessageText::translate(message.toStdString());
    QString rest = shown;
    // Each part must appear unchanged and is then cut from a copy. What is left is the studio's
    // own wording, so a user's file called 配置.ini does not count as a text left in Chinese.
    for (const QString &part : kept) {
        QVERIFY2(shown.contains(part), qPrintable(shown));
        rest.remove(part);
    }
    QVERIFY2(!hasChinese(rest), qPrintable(shown));
    // A text no translation knows comes back as it is.
    QCOMPARE(EngineMessageText::translate("录制已停止 " + message.toStdString()),
             QStringLiteral("录制已停止 ") + message);
}

void EnglishWindowsTest::guide() {
    WelcomeWidget guide;
    checkWindow(&guide, QStringLiteral("guide-1"));
    guide.next_step();
    // Gives the change of page time to finish; the 50 ms wait in checkWindow() is much shorter and
    // could catch the window between two pages.
    QTest::qWait(900);
    checkWindow(&guide, QStringLiteral("guide-2"));
}

void EnglishWindowsTest::studioPagesAndTabs() {
    FakeStudio studio;
    // Set before the window is built, so that it starts with a virtual camera present.
    // studioMessages() leaves it out to get the other state.
    studio.virtualCameraOutputs.loopbackDevice = QStringLiteral("/dev/video9");
    MainWidget window(studio);
    window.move(20, 20);
    checkWindow(&window, QStringLiteral("studio-beauty"));
    // The clicks follow each other on one window and each starts from the page the last one left,
    // so the order of the rows is part of the test.
    const struct {
        const char *button;
        const char *shot;
    } steps[] = {
        {"propTab", "studio-props"},         {"pendantTab", "studio-pendants"},
        {"effectSwitch", "studio-slides"},   {"subtitleTab", "studio-subtitle"},
        {"pictureTab", "studio-slides-tab"}, {"pictureSwitch", "studio-picture"},
    };
    for (const auto &step : steps) {
        auto *button = window.findChild<QAbstractButton *>(QLatin1String(step.button));
        // Stops with the button's name when it is not found, since click() on a null pointer would
        // end the whole program.
        QVERIFY2(button, step.button);
        button->click();
        QTest::qWait(100);
        checkWindow(&window, QLatin1String(step.shot));
    }
    // The pendant slots show the chosen pendants' names.
    window.findChild<QAbstractButton *>(QStringLiteral("pendantTab"))->click();
    // The names come up only after a pendant is chosen, so the earlier look at this page could not
    // check them. The object name of a tile ends in its number, as in pendantTile3.
    for (int kind : {0, 3, 5}) {
        QWidget *tile = window.findChild<QWidget *>(QStringLiteral("pendantTile%1").arg(kind));
        QVERIFY(tile);
        QTest::mouseClick(tile, Qt::LeftButton, {}, QPoint(40, 40));
    }
    checkWindow(&window, QStringLiteral("studio-pendants-chosen"));
}

void EnglishWindowsTest::studioMessages() {
    // Without a virtual camera the title bar's mark explains how to get one.
    FakeStudio studio;
    MainWidget window(studio);
    checkWindow(&window, QStringLiteral("studio-no-virtual-camera"));
    const std::string feed =
        platform::fillTemplate(FrameFeed::kOpenToOthersText, {"/dev/shm/MYSHARE: mode 0666"});
    int shot = 0;
    // The first two texts are composed by the engine and go through its translation; the third is
    // a text of the studio's own and is looked up by its Chinese source.
    for (const QString &text :
         {EngineMessageText::translate(feed),
          EngineMessageText::translate(
              platform::fillTemplate(CFaceBeauty::kTrackerUnusableText, {"assets/v3.bundle"})),
          QCoreApplication::translate("LeftBottomWidget",
                                      "没有检测到摄像头，请连接摄像头后再试！")}) {
        // Each box lives for one turn of the loop. checkWindow() opens it with show(), which
        // returns at once, where exec() would wait for a click nobody makes.
        message_widget box(text, &window);
        checkWindow(&box, QStringLiteral("message-%1").arg(++shot));
    }
    // Qt's own message box, as the start-up notices show it.
    QMessageBox notice(QMessageBox::Information, QStringLiteral("Notice"),
                       EngineMessageText::translate(platform::fillTemplate(
                           platform::kProfileUnreadableText,
                           {"not an INI file", "/home/user/.config/VantorelleBanlv/config.ini"})),
                       QMessageBox::Ok, &window);
    checkWindow(&notice, QStringLiteral("notice"));
}

// The subtitle's welcome line is the user's text once saved: only a first start with the
// untouched default shows it in the studio's language (and stores it so).
void EnglishWindowsTest::welcomeLineOnTheFirstStart_data() {
    QTest::addColumn<bool>("firstStart");
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    // The table compares with the built-in default itself, so changing that text in one place
    // keeps the rows right; its English wording has to follow in the first row.
    const QString welcome = QString::fromUtf8(SubtitleSettings::kDefaultText);
    QTest::newRow("first start, default") << true << welcome << "Welcome to my live stream!";
    QTest::newRow("later start, default") << false << welcome << welcome;
    // A first start alone is no reason to change the text: one that differs from the default has
    // to stay, even though the studio is in English.
    QTest::newRow("first start, own text") << true << "今晚聊天"
                                           << "今晚聊天";
}

void EnglishWindowsTest::welcomeLineOnTheFirstStart() {
    QFETCH(bool, firstStart);
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    FakeStudio studio;
    // Both values are set before the page exists, because building it is all this test does to
    // have the line translated; the page is never shown.
    studio.first = firstStart;
    studio.subtitleValues.setSubtitleText(stored.toStdString());
    ZimuWidget page(studio);
    QCOMPARE(page.findChild<QTextEdit *>(QStringLiteral("subtitleText"))->toPlainText(), shown);
    // The stored value is compared as well as the editor, since a line that was only shown in
    // English would come back in Chinese at the next start.
    QCOMPARE(QString::fromStdString(studio.subtitleValues.subtitleText()), shown);
}

void EnglishWindowsTest::settingsDialog() {
    FakeStudio studio;
    // Cameras with English names, so that a device's own name cannot bring Chinese into the
    // dialog.
    studio.cameras = QStringList{QStringLiteral("USB Camera"), QStringLiteral("HD Webcam")};
    studio.setNeedUpdate(1);
    CapSetDlg dialog(studio);
    checkWindow(&dialog, QStringLiteral("settings"));
}

void EnglishWindowsTest::desktopCaptureTools() {
    FakeStudio studio;
    CapScreenToolWidget tools(studio, 100, 100, 400);
    checkWindow(&tools, QStringLiteral("region-tools"));
}

void EnglishWindowsTest::soundBoard() {
    yinxiao_widget board;
    checkWindow(&board, QStringLiteral("sound-board"));
}

void EnglishWindowsTest::feedbackAndUpdateDialogs() {
    HelpFeedbackWidget feedback;
    checkWindow(&feedback, QStringLiteral("feedback"));
    int shot = 0;
    // The first call leaves all three inputs empty, the second fills just the first one. The
    // returned texts go straight into message boxes.
    for (const QString &text :
         {HelpFeedbackWidget::checkInput(QString(), QString(), QString()),
          HelpFeedbackWidget::checkInput(QStringLiteral("x"), QString(), QString())}) {
        message_widget box(text, &feedback);
        checkWindow(&box, QStringLiteral("feedback-message-%1").arg(++shot));
    }
    // Version, notes and address stay the same, so the three windows differ by the result number
    // alone, which also names their screenshots.
    for (int result : {0, 1, 2}) {
        update_widget prompt(QStringLiteral("1.15"), result,
                             QStringLiteral("Faster beauty filters.\nA new pendant."),
                             QStringLiteral("https://example.com/download"));
        checkWindow(&prompt, QStringLiteral("update-%1").arg(result));
    }
}

void EnglishWindowsTest::recordAndPhotoDialogs() {
    RecordQuitDlg quit(QStringLiteral("/home/user/Documents/VantorelleBanlv/Video"));
    checkWindow(&quit, QStringLiteral("record-quit"));
    // A plain picture made in memory takes the place of a photo, so the dialog opens without a
    // camera.
    QImage photo(640, 480, QImage::Format_RGB32);
    photo.fill(QColor(0x5a, 0x1e, 0x5e));
    SubmitDlg submit(photo);
    checkWindow(&submit, QStringLiteral("photo"));
}

void EnglishWindowsTest::trayMenu() {
    TrayMenu menu;
    // popup() returns at once while the menu stays open; exec() would block until an entry is
    // chosen.
    menu.popup(QPoint(200, 200));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    // Menu entries are actions and not child widgets, so textProblems() would not find their texts
    // and they are read here. A separator has no text and would fail this check.
    for (QAction *action : menu.actions())
        QVERIFY2(!action->text().isEmpty() && !hasChinese(action->text()),
                 qPrintable(action->text()));
    saveScreenshot(&menu, QStringLiteral("tray-menu"));
    menu.close();
}

// Qt's own windows follow: no Chinese translation of Qt is loaded.
void EnglishWindowsTest::qtDialogsSpeakEnglish() {
    // The box takes the words on its standard buttons from Qt and not from the studio's
    // translation, which is why it can show whether a Chinese translation of Qt is still active.
    QDialogButtonBox buttons(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Cancel"));
    QFileDialog chooser(nullptr, QCoreApplication::translate("TuPianWidget", "请选择图片"));
    // A dialog of the desktop has no Qt widgets inside, so there would be no labels or buttons to
    // check; Qt's own dialog has them.
    chooser.setOption(QFileDialog::DontUseNativeDialog);
    // The look-in list shows the folder's path, which is as long as the checkout's: start at the
    // root so the check is about words, not about where the tree was cloned.
    chooser.setDirectory(QDir::rootPath());
    // The filter's words appear in the dialog's list of file types, where textProblems() reads and
    // measures them like any other combo box.
    chooser.setNameFilter(
        QCoreApplication::translate("TuPianWidget", "图片文件(*.bmp *.jpg *.png)"));
    checkWindow(&chooser, QStringLiteral("file-chooser"));
}

// Back in Chinese, the studio reads as it always has, Qt's own buttons included.
void EnglishWindowsTest::chineseAgainAsToday() {
    QVERIFY(QtLanguage::install(*qApp, StudioLanguage::Chinese));
    QCOMPARE(StudioStyle::displayName(), kDeviceName);
    // The engine's messages are written in Chinese, so in this language the translation has to
    // hand back the very same text.
    QCOMPARE(EngineMessageText::translate(Recorder::kDiskFullText),
             QString::fromUtf8(Recorder::kDiskFullText));
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
    FakeStudio studio;
    // The same first start that turns the line into English in the table above must leave the
    // default untouched here: the language decides, not the first start alone.
    studio.first = true;
    ZimuWidget subtitle(studio);
    QCOMPARE(subtitle.findChild<QTextEdit *>(QStringLiteral("subtitleText"))->toPlainText(),
             QString::fromUtf8(SubtitleSettings::kDefaultText));
}

QTEST_MAIN(EnglishWindowsTest)
#include "EnglishWindowsTest.moc"
