// The feedback dialog: its checks, the picture and the post against the local test service.
#include "TestService.h"

#include "ui/services/HelpFeedbackWidget.h"
#include "ui/services/SubmitThread.h"
#include "ui/widgets/message_widget.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

#include <json/value.h>

// Drives the feedback dialog through its text fields, picture setter and submit button, then
// compares the message box, the dialog's state and the requests that reached the shared local
// service. Qt Test calls initTestCase once and wraps init and cleanup around each data row, so a
// row begins with a reset service and ends with its message boxes closed. A slot ending in _data
// supplies the rows for the slot of the same name. Posts run on a thread of the dialog's own, so
// tests that expect a reply poll for its effect, while failed checks are visible as soon as the
// click returns.
class FeedbackDialogTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void firstFailingCheckIsTold_data();
    void firstFailingCheckIsTold();
    void pictureShowsAndCancelledChoiceRemovesIt();
    void postWithPictureReachesTheServiceAndCloses();
    void failedPostKeepsTheDialogAndItsInput_data();
    void failedPostKeepsTheDialogAndItsInput();
    void slowPostNeitherBlocksNorStartsTwice();
    void messageWaitsBesideTheDialogAndReturnAnswersIt_data();
    void messageWaitsBesideTheDialogAndReturnAnswersIt();

private:
    // Writes a file of exactly the given size, filled with the letter p. It is no decodable image,
    // so it suits only the checks on existence and size.
    QString file(const QString &name, qint64 bytes);
    // Deleted with its files when the test object goes, so the paths handed out by file() stay
    // valid for the whole run.
    QTemporaryDir m_dir;
};

namespace {

// On a scaled screen the file name carries the scale ("feedback-empty@2x.png").
void saveScreenshot(QWidget &window, const QString &name) {
    // Saving a pixmap does not create missing folders.
    QDir().mkpath(QStringLiteral(SCREENSHOT_DIR));
    QString file = name;
    if (window.devicePixelRatioF() > 1.0)
        file.insert(file.lastIndexOf(QLatin1Char('.')),
                    QStringLiteral("@%1x").arg(window.devicePixelRatioF()));
    window.grab().save(QStringLiteral(SCREENSHOT_DIR "/") + file);
}

// Looks through the whole application rather than one dialog, so it also finds a box whose dialog
// is already gone. Comparing the returned list with a one-element list checks the text and the
// number of open boxes at once.
QStringList openMessages() {
    QStringList texts;
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *message = qobject_cast<message_widget *>(widget))
            if (message->isVisible())
                texts << message->text();
    return texts;
}

// The widget list is a copy taken before the loop, so closing a box does not disturb the walk.
void closeMessages() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (qobject_cast<message_widget *>(widget))
            widget->close();
}

// The object names are a contract with the dialog: findChild gives null for a name that no child
// carries.
void fill(HelpFeedbackWidget &dialog, const QString &content, const QString &contact) {
    dialog.findChild<QTextEdit *>(QStringLiteral("contentEdit"))->setPlainText(content);
    dialog.findChild<QTextEdit *>(QStringLiteral("contactEdit"))->setPlainText(contact);
}

QPushButton *submitButton(HelpFeedbackWidget &dialog) {
    return dialog.findChild<QPushButton *>(QStringLiteral("submitButton"));
}

} // namespace

// When a check fails here, Qt Test runs none of the test functions, so a service without a port
// does not show up as a string of unrelated failures.
void FeedbackDialogTest::initTestCase() {
    QVERIFY(m_dir.isValid());
    QVERIFY(sharedTestService().httpsPort() > 0);
}

// Some tests count the received requests or expect none, so nothing may be left over from an
// earlier row.
void FeedbackDialogTest::init() {
    sharedTestService().reset();
}

// Runs after a failed row too. The successful post, for example, leaves its message open after the
// dialog is gone, and the next openMessages() comparison would otherwise see it.
void FeedbackDialogTest::cleanup() {
    closeMessages();
}

QString FeedbackDialogTest::file(const QString &name, qint64 bytes) {
    const QString path = m_dir.filePath(name);
    QFile out(path);
    out.open(QIODevice::WriteOnly);
    out.write(QByteArray(bytes, 'p'));
    return path;
}

// Some rows break several rules at once to pin the order of the checks. "nothing" has no
// description, no contact and an oversized picture, yet expects the description message; "no
// contact" has the same picture and expects the contact message. The picture therefore comes last.
void FeedbackDialogTest::firstFailingCheckIsTold_data() {
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("picture");
    QTest::addColumn<QString>("message");
    const QString ok = QStringLiteral("预览卡住了");
    // Each character is one QChar but three bytes in UTF-8, so 100 of them pass only if the limit
    // counts characters and not the 300 bytes.
    const QString hundred(100, QChar(0x5b57));
    const QString tooLong(101, QChar(0x5b57));
    // 1,049,600 is 1025 × 1024, the smallest size that is refused here. One byte less, which is 1
    // MiB plus 1023 bytes, still has to pass.
    const QString big = file(QStringLiteral("big.png"), 1049600);
    const QString limit = file(QStringLiteral("limit.png"), 1049599);
    QTest::newRow("nothing") << ""
                             << "" << big << "请输入您遇到的问题!";
    QTest::newRow("description 101") << tooLong << ""
                                     << ""
                                     << "反馈内容不能超过一百个文字!";
    QTest::newRow("no contact") << ok << "" << big << "请输入您的qq号，方便我们修复后联系您!";
    QTest::newRow("contact 101") << ok << tooLong << ""
                                 << "反馈联系方式不能超过一百个文字!";
    QTest::newRow("missing picture")
        << ok << "12345" << m_dir.filePath("gone.png") << "上传图片错误，请重新上传！";
    QTest::newRow("picture 1,049,600 bytes") << ok << "12345" << big << "上传图片大小不能超过1M！";
    QTest::newRow("all at their limits") << hundred << hundred << limit << "";
    // Three spaces count as a contact: the check does not trim the text before testing for
    // emptiness.
    QTest::newRow("contact of blanks") << ok << "   "
                                       << ""
                                       << "";
}

void FeedbackDialogTest::firstFailingCheckIsTold() {
    QFETCH(QString, content);
    QFETCH(QString, contact);
    QFETCH(QString, picture);
    QFETCH(QString, message);
    QCOMPARE(HelpFeedbackWidget::checkInput(content, contact, picture), message);
    // Rows that pass the check stop here, because submitting them would start a real post.
    if (message.isEmpty())
        return;
    // Through the dialog: the message box says it and nothing reaches the service.
    HelpFeedbackWidget dialog;
    dialog.setServiceSettings(sharedTestService().clientSettings());
    fill(dialog, content, contact);
    dialog.setPicture(picture);
    dialog.show();
    QTest::mouseClick(submitButton(dialog), Qt::LeftButton);
    // Compared without waiting, so the box must already be open when the click returns, and
    // opening it must not block in an event loop of its own.
    QCOMPARE(openMessages(), QStringList{message});
    QVERIFY(!dialog.submitThread()->isRunning());
    QVERIFY(sharedTestService().received().empty());
}

void FeedbackDialogTest::pictureShowsAndCancelledChoiceRemovesIt() {
    QImage portrait(QString::fromUtf8(qgetenv("VH_TESTDATA_DIR")) + "/astronaut.png");
    QVERIFY(!portrait.isNull());
    const QString path = m_dir.filePath(QStringLiteral("shot.jpg"));
    QVERIFY(portrait.scaled(400, 400, Qt::KeepAspectRatio).save(path));
    HelpFeedbackWidget dialog;
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QCOMPARE(dialog.size(), QSize(380, 300));
    saveScreenshot(dialog, QStringLiteral("feedback-empty.png"));

    dialog.setPicture(path);
    fill(dialog, QStringLiteral("开播后预览偶尔黑屏"), QStringLiteral("user@example.com"));
    auto *preview = dialog.findChild<QLabel *>(QStringLiteral("previewLabel"));
    // The preview adds 100 pixels to the height, from 300 to 400, and the width stays.
    QCOMPARE(dialog.size(), QSize(380, 400));
    QVERIFY(preview->isVisible());
    // The argument selects the overload that returns a pixmap instead of a pointer.
    const QPixmap shown = preview->pixmap(Qt::ReturnByValue);
    // The saved picture was fitted into 400 by 400, so this holds only if the preview scales it
    // down.
    QVERIFY(!shown.isNull() && shown.width() <= 80 && shown.height() <= 80);
    QCOMPARE(dialog.picturePath(), path);
    QTest::qWait(50);
    saveScreenshot(dialog, QStringLiteral("feedback-picture.png"));

    // An empty path stands for a cancelled file choice and has to undo everything the picture
    // changed: height, preview and stored path.
    dialog.setPicture(QString());
    QCOMPARE(dialog.size(), QSize(380, 300));
    QVERIFY(!preview->isVisible());
    QVERIFY(dialog.picturePath().isEmpty());
}

void FeedbackDialogTest::postWithPictureReachesTheServiceAndCloses() {
    TestService &service = sharedTestService();
    Json::Value switches;
    switches["salt"] = TestService::kSalt;
    service.setSwitches(switches);
    const QString picture = m_dir.filePath(QStringLiteral("portrait.png"));
    QVERIFY(QImage(QString::fromUtf8(qgetenv("VH_TESTDATA_DIR")) + "/astronaut.png")
                .scaled(200, 200)
                .save(picture));
    // Must live on the heap, since WA_DeleteOnClose deletes the dialog when it closes.
    auto *dialog = new HelpFeedbackWidget;
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<HelpFeedbackWidget> alive(dialog);
    dialog->setServiceSettings(service.clientSettings());
    fill(*dialog, QStringLiteral("美颜开到最大时画面发灰"), QStringLiteral("QQ 10001"));
    dialog->setPicture(picture);
    dialog->show();
    QTest::mouseClick(submitButton(*dialog), Qt::LeftButton);
    // The QPointer turns null when the dialog is destroyed, so this waits for the reply, the close
    // and the deletion together.
    QTRY_VERIFY_WITH_TIMEOUT(alive.isNull(), 15000);
    // The box is still there after the dialog's destruction, so it cannot be a child of it.
    QCOMPARE(openMessages(), QStringList{QStringLiteral("反馈提交成功!")});

    std::string photo;
    std::string content;
    // The picture travels in a request of its own, where its size must match the file on disk. The
    // feedback form must then carry a non-empty photo field along with the typed text.
    for (const Json::Value &request : service.received()) {
        if (request["path"].asString() == "/ndfs/uploadPhoto.do")
            QCOMPARE(request["files"]["file"]["size"].asInt64(), QFileInfo(picture).size());
        if (request["path"].asString() == "/helper/feedback.do") {
            photo = request["form"]["photo"].asString();
            content = request["form"]["content"].asString();
        }
    }
    QVERIFY(!photo.empty());
    QCOMPARE(QString::fromStdString(content), QStringLiteral("美颜开到最大时画面发灰"));
}

// Each mode makes the service fail in a different way, and all of them must end in the same
// message.
void FeedbackDialogTest::failedPostKeepsTheDialogAndItsInput_data() {
    QTest::addColumn<QString>("mode");
    QTest::newRow("HTTP 500") << "http500";
    QTest::newRow("status 500") << "status500";
    QTest::newRow("not JSON") << "badjson";
}

void FeedbackDialogTest::failedPostKeepsTheDialogAndItsInput() {
    QFETCH(QString, mode);
    Json::Value switches;
    switches["feedback"] = mode.toStdString();
    sharedTestService().setSwitches(switches);
    HelpFeedbackWidget dialog;
    dialog.setServiceSettings(sharedTestService().clientSettings());
    fill(dialog, QStringLiteral("声音有回声"), QStringLiteral("13800000000"));
    dialog.show();
    QTest::mouseClick(submitButton(dialog), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(openMessages(), QStringList{QStringLiteral("反馈提交失败!")}, 15000);
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.findChild<QTextEdit *>(QStringLiteral("contentEdit"))->toPlainText(),
             QStringLiteral("声音有回声"));
    QCOMPARE(dialog.findChild<QTextEdit *>(QStringLiteral("contactEdit"))->toPlainText(),
             QStringLiteral("13800000000"));
    // With the text kept and the button enabled again, the user can retry without typing anything
    // anew.
    QVERIFY(submitButton(dialog)->isEnabled());
}

void FeedbackDialogTest::slowPostNeitherBlocksNorStartsTwice() {
    Json::Value switches;
    switches["feedback"] = "slow";
    switches["slowSeconds"] = 3;
    sharedTestService().setSwitches(switches);
    auto *dialog = new HelpFeedbackWidget;
    dialog->setServiceSettings(sharedTestService().clientSettings());
    fill(*dialog, QStringLiteral("卡顿"), QStringLiteral("12345"));
    dialog->show();
    QTest::mouseClick(submitButton(*dialog), Qt::LeftButton);
    QVERIFY(dialog->submitThread()->isRunning());
    // Called directly, so the guard against a second post has to sit in the method itself and not
    // merely in a disabled button.
    dialog->submitFeedback();
    // Long enough for a wrongly started second post to arrive, yet well inside the three seconds
    // for which the first one hangs.
    QTest::qWait(500);
    int posts = 0;
    for (const Json::Value &request : sharedTestService().received())
        posts += request["path"].asString() == "/helper/feedback.do";
    QCOMPARE(posts, 1);
    // Closing and destroying the dialog mid-post does not wait for the post; quitting waits
    // for it within a bound.
    delete dialog;
    // The post needs about three seconds, so the ten-second bound leaves ample room.
    QVERIFY(SubmitThread::finishAll(10000));
    // A post that outlives its dialog ends silently, with no message about its outcome.
    QVERIFY(openMessages().isEmpty());
}

// A failed check is told in a message the dialog waits on, beside the dialog rather than over the
// field it names; a second press of submit does not stack a second one, and Return answers it.
void FeedbackDialogTest::messageWaitsBesideTheDialogAndReturnAnswersIt_data() {
    // Holds the object name of the text field that the message is about and must not cover.
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("contact");
    QTest::addColumn<QString>("field");
    QTest::newRow("no description") << ""
                                    << "12345"
                                    << "contentEdit";
    QTest::newRow("no contact") << "预览卡住了"
                                << ""
                                << "contactEdit";
}

void FeedbackDialogTest::messageWaitsBesideTheDialogAndReturnAnswersIt() {
    QFETCH(QString, content);
    QFETCH(QString, contact);
    QFETCH(QString, field);
    HelpFeedbackWidget dialog;
    dialog.setServiceSettings(sharedTestService().clientSettings());
    fill(dialog, content, contact);
    dialog.move(300, 200);
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QTest::mouseClick(submitButton(dialog), Qt::LeftButton);
    message_widget *message = dialog.openMessage();
    QVERIFY(message);
    // The frame's position and size can be relied on only once the window is on screen.
    QVERIFY(QTest::qWaitForWindowExposed(message));
    QCOMPARE(message->windowModality(), Qt::WindowModal);
    auto *edit = dialog.findChild<QTextEdit *>(field);
    // An edit's own geometry is relative to its parent, while frameGeometry() of a window is in
    // screen coordinates, so the field is mapped before the two are compared.
    const QRect fieldOnScreen(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    QVERIFY(!message->frameGeometry().intersects(fieldOnScreen));
    QVERIFY(!message->frameGeometry().intersects(dialog.frameGeometry()));
    QTest::qWait(50);
    saveScreenshot(*message, QStringLiteral("feedback-message.png"));

    QTest::mouseClick(submitButton(dialog), Qt::LeftButton);
    QCOMPARE(openMessages().size(), 1);

    QTest::keyClick(message, Qt::Key_Return);
    // Polled, as the box may need a turn of the event loop before the dialog lets go of it.
    QTRY_VERIFY(!dialog.openMessage());
    QVERIFY(openMessages().isEmpty());
    QVERIFY(dialog.isVisible());
}

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in this source file.
QTEST_MAIN(FeedbackDialogTest)
#include "FeedbackDialogTest.moc"
