// The update prompt and the version checks behind it, against the local test service.
#include "TestService.h"

#include "ui/services/VersionPrompter.h"
#include "ui/services/update_widget.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <json/value.h>

// Tests the prompt window by itself and then the checker that decides whether to show it. The
// prompt tests build update_widget directly from a version, a result code, notes and an address,
// and look at its buttons, texts and closing. The checker tests first set the service's answer
// through switches(), then create a VersionPrompter and wait for its checkFinished signal, since
// the reply arrives asynchronously. The service is shared by the whole run and is reset before
// each data row.
class UpdatePromptTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void layoutFollowsTheResult_data();
    void layoutFollowsTheResult();
    void downloadAddress_data();
    void downloadAddress();
    void networkTextIsShownPlainAndWrapped();
    void escapeClosesThePrompt();
    void checksFollowTheReply_data();
    void checksFollowTheReply();
    void aHangingServiceNeverHoldsTheWindow();

private:
    // The default mode is the normal reply; other modes make the service fail or hang.
    Json::Value switches(int result, int first, const char *mode = "ok");
};

namespace {

void saveScreenshot(QWidget &window, const QString &name) {
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    window.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + name);
}

// A missing button counts as hidden, so the prompt may either hide it or never create it. A child
// is visible only while its window is, so call this after show().
bool shown(QWidget *prompt, const char *button) {
    auto *child = prompt->findChild<QPushButton *>(QLatin1String(button));
    return child != nullptr && child->isVisible();
}

} // namespace

void UpdatePromptTest::initTestCase() {
    QVERIFY(sharedTestService().httpsPort() > 0);
}

void UpdatePromptTest::init() {
    sharedTestService().reset();
}

// Only the mode, result and first vary between tests; version, address and notes are fixed. The
// caller can add further switches before handing the value over, as the hanging test does with
// slowSeconds.
Json::Value UpdatePromptTest::switches(int result, int first, const char *mode) {
    Json::Value value;
    value["checkVersion"] = mode;
    value["result"] = result;
    value["first"] = first;
    value["latestVersion"] = "1.2.0";
    value["url"] = "https://example.invalid/download";
    value["content"] = "1. 美颜更自然，磨皮保留细节\n2. 新增十款挂件和三种字幕滚动方式\n"
                       "3. 录像保存更快，修复长时间直播后卡顿的问题";
    return value;
}

// Result 0 offers only cancel, 1 offers both buttons and 2 only update. An unknown code such as 7
// gets an empty headline and can only be dismissed.
void UpdatePromptTest::layoutFollowsTheResult_data() {
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("headline");
    QTest::addColumn<bool>("update");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("0 up to date") << 0 << QStringLiteral("当前版本已为最新版本，无需升级") << false
                                  << true;
    QTest::newRow("1 newer") << 1 << QStringLiteral("检测的新版本Vantorelle1.2.0，是否升级？")
                             << true << true;
    QTest::newRow("2 upgrade") << 2 << QStringLiteral("建议升级到新版本Vantorelle1.2.0") << true
                               << false;
    QTest::newRow("7 unknown") << 7 << QString() << false << true;
}

void UpdatePromptTest::layoutFollowsTheResult() {
    QFETCH(int, result);
    QFETCH(QString, headline);
    QFETCH(bool, update);
    QFETCH(bool, cancel);
    update_widget prompt(QStringLiteral("1.2.0"), result,
                         QStringLiteral("1. 美颜更自然，磨皮保留细节\n2. 新增十款挂件\n"
                                        "3. 录像保存更快，修复长时间直播后卡顿的问题"),
                         QStringLiteral("https://example.invalid/download"));
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    // The size is the same for every result, although the number of buttons differs.
    QCOMPARE(prompt.size(), QSize(421, 435));
    QVERIFY(prompt.windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(prompt.findChild<QLabel *>(QStringLiteral("headline"))->text(), headline);
    QCOMPARE(shown(&prompt, "updateButton"), update);
    QCOMPARE(shown(&prompt, "cancelButton"), cancel);
    saveScreenshot(prompt, QStringLiteral("update-prompt-%1.png").arg(result));
    // Result 2 shows no cancel button, so there is nothing to click in that row.
    if (cancel) {
        QTest::mouseClick(prompt.findChild<QPushButton *>(QStringLiteral("cancelButton")),
                          Qt::LeftButton);
        QVERIFY(!prompt.isVisible());
    }
}

// A null QString in the second column means that the address must not be opened. Only http and
// https get through.
void UpdatePromptTest::downloadAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("opened");
    QTest::newRow("https") << "https://example.invalid/dl?v=1.2.0"
                           << "https://example.invalid/dl?v=1.2.0";
    // The outer blanks are trimmed, whereas the one inside the path is kept and encoded as %20.
    QTest::newRow("http, blanks around") << "  http://example.invalid/a b "
                                         << "http://example.invalid/a%20b";
    QTest::newRow("file") << "file:///etc/passwd" << QString();
    QTest::newRow("script") << "javascript:alert(1)" << QString();
    QTest::newRow("other scheme") << "ftp://example.invalid/setup" << QString();
    QTest::newRow("no scheme") << "example.invalid/setup" << QString();
    QTest::newRow("empty") << "" << QString();
}

void UpdatePromptTest::downloadAddress() {
    QFETCH(QString, address);
    QFETCH(QString, opened);
    update_widget prompt(QStringLiteral("1.2.0"), 1, QString(), address);
    // The opener records each address it is given, so the test can see what would be opened.
    QList<QUrl> handed;
    prompt.setUrlOpener([&](const QUrl &page) {
        handed << page;
        return true;
    });
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    QTest::mouseClick(prompt.findChild<QPushButton *>(QStringLiteral("updateButton")),
                      Qt::LeftButton);
    // A refused address leaves the prompt open; an accepted one closes it.
    if (opened.isEmpty()) {
        QVERIFY(handed.isEmpty());
        QVERIFY(prompt.isVisible());
        return;
    }
    QCOMPARE(handed.size(), 1);
    // The default string form of a URL decodes %20 back to a blank, so the fully encoded form is
    // needed for this comparison.
    QCOMPARE(handed.first().toString(QUrl::FullyEncoded), opened);
    QVERIFY(!prompt.isVisible());
}

// Version and notes come from the network, so markup in them must appear as typed characters: no
// bold text and no image loaded from a file address.
void UpdatePromptTest::networkTextIsShownPlainAndWrapped() {
    QString notes = QStringLiteral("<b>粗体</b><img src=\"file:///etc/hostname\"> "
                                   "一段很长很长的说明文字，超过一行时应当自动换行而不是被截断。");
    // Twelve more lines make the notes long. arg() replaces both %1 markers with the same number.
    for (int line = 1; line <= 12; ++line)
        notes += QStringLiteral("\n%1. 更新说明的第%1条").arg(line);
    update_widget prompt(QStringLiteral("<i>9</i>"), 1, notes, QStringLiteral("https://x.invalid"));
    auto *shownNotes = prompt.findChild<QPlainTextEdit *>(QStringLiteral("releaseNotes"));
    auto *headline = prompt.findChild<QLabel *>(QStringLiteral("headline"));
    // A QLabel guesses the format by default and would take <i>9</i> for rich text, so plain text
    // has to be set explicitly.
    QCOMPARE(headline->textFormat(), Qt::PlainText);
    QCOMPARE(shownNotes->toPlainText(), notes);
    QVERIFY(shownNotes->isReadOnly());
    QCOMPARE(shownNotes->lineWrapMode(), QPlainTextEdit::WidgetWidth);
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    saveScreenshot(prompt, QStringLiteral("update-prompt-plain-text.png"));
}

// Uses result 2, the layout without a cancel button, where Escape matters most as a way out.
void UpdatePromptTest::escapeClosesThePrompt() {
    update_widget prompt(QStringLiteral("1.2.0"), 2, QString(), QString());
    prompt.show();
    QVERIFY(QTest::qWaitForWindowExposed(&prompt));
    prompt.activateWindow();
    QTest::keyClick(&prompt, Qt::Key_Escape);
    QVERIFY(!prompt.isVisible());
}

// At startup, result 1 prompts only when first is 1, while 2 and the unknown 5 prompt even with 0.
// A check by the user prompts for every good reply, including "up to date". In the failing modes
// the service is still set to result 1, yet the flag must be 0 and neither check may prompt.
void UpdatePromptTest::checksFollowTheReply_data() {
    QTest::addColumn<QString>("mode");
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("needUpdate");
    QTest::addColumn<bool>("startupPrompt");
    QTest::addColumn<bool>("userPrompt");
    QTest::newRow("up to date") << "ok" << 0 << 1 << 0 << false << true;
    QTest::newRow("newer, quiet at start") << "ok" << 1 << 0 << 1 << false << true;
    QTest::newRow("newer, shown at start") << "ok" << 1 << 1 << 1 << true << true;
    QTest::newRow("upgrade asked") << "ok" << 2 << 0 << 2 << true << true;
    QTest::newRow("unknown result") << "ok" << 5 << 0 << 5 << true << true;
    QTest::newRow("HTTP 500") << "http500" << 1 << 1 << 0 << false << false;
    QTest::newRow("status 500") << "status500" << 1 << 1 << 0 << false << false;
    QTest::newRow("not JSON") << "badjson" << 1 << 1 << 0 << false << false;
}

void UpdatePromptTest::checksFollowTheReply() {
    QFETCH(QString, mode);
    QFETCH(int, result);
    QFETCH(int, first);
    QFETCH(int, needUpdate);
    QFETCH(bool, startupPrompt);
    QFETCH(bool, userPrompt);
    TestService &service = sharedTestService();
    // The temporary Latin-1 bytes live until the end of this statement, and Json::Value copies
    // them into itself.
    service.setSwitches(switches(result, first, mode.toLatin1().constData()));
    VersionPrompter prompter(service.clientSettings());
    // Both spies have to be connected before the check starts, or an early signal would be missed.
    QSignalSpy flags(&prompter, &VersionPrompter::needUpdateKnown);
    QSignalSpy ends(&prompter, &VersionPrompter::checkFinished);

    prompter.startupCheck();
    // wait() needs a fresh emission, so the same spy serves again for the user's check below.
    QVERIFY(ends.wait(15000));
    QCOMPARE(flags.size(), 1);
    QCOMPARE(flags.first().first().toInt(), needUpdate);
    QCOMPARE(prompter.prompt() != nullptr, startupPrompt);
    if (prompter.prompt()) {
        QVERIFY(QTest::qWaitForWindowExposed(prompter.prompt()));
        QTest::qWait(100);
        saveScreenshot(*prompter.prompt(), QStringLiteral("update-startup-%1.png").arg(result));
        prompter.prompt()->close();
    }
    // The closed prompt must be gone before the next check, or the old one could pass for a prompt
    // opened by userCheck(). Rows without a startup prompt get past this at once.
    QTRY_VERIFY(prompter.prompt() == nullptr);

    prompter.userCheck();
    QVERIFY(ends.wait(15000));
    QCOMPARE(flags.size(), 1); // the user's check leaves the run's flag alone
    QCOMPARE(prompter.prompt() != nullptr, userPrompt);
    if (prompter.prompt())
        prompter.prompt()->close();
}

void UpdatePromptTest::aHangingServiceNeverHoldsTheWindow() {
    TestService &service = sharedTestService();
    Json::Value hanging = switches(1, 1, "slow");
    hanging["slowSeconds"] = 4;
    service.setSwitches(hanging);
    int ticks = 0;
    // Ticks only while the GUI thread runs its event loop, which makes the count a measure of how
    // responsive the window stays.
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(50);
    {
        VersionPrompter prompter(service.clientSettings());
        QSignalSpy ends(&prompter, &VersionPrompter::checkFinished);
        prompter.startupCheck();
        QVERIFY(prompter.checking());
        // Asking again while the startup check is pending must neither block nor bring an early
        // finish.
        prompter.userCheck();
        // The GUI thread goes on serving its events while the service hangs.
        QTest::qWait(1000);
        // About 20 ticks of 50 ms fit into the second; asking for half of them leaves room for a
        // busy machine.
        QVERIFY(ticks >= 10);
        // One second into a four-second delay, no reply can have arrived yet.
        QCOMPARE(ends.size(), 0);
        QVERIFY(ends.wait(15000));
    }
    // A checker destroyed while its check hangs lets go at once; the late reply is dropped.
    QElapsedTimer clock;
    clock.start();
    {
        VersionPrompter prompter(service.clientSettings());
        prompter.startupCheck();
        // Gives the check time to get under way, so that the destructor really meets a pending
        // request.
        QTest::qWait(100);
    }
    // The bound lies between the 100 ms wait above and the service's four seconds, so a destructor
    // that waited for the reply would fail here.
    QVERIFY(clock.elapsed() < 2000);
    // The abandoned check ends in the background without a receiver; quitting can wait for it.
    QVERIFY(services::AsyncVersionCheck::finishAll(15000));
}

QTEST_MAIN(UpdatePromptTest)
#include "UpdatePromptTest.moc"
