// The whole program driven by the keyboard alone, as a user without a mouse meets it: from an
// empty home folder through the guide and the first settings to the file camera running with a
// filter on. Keys go where the keyboard sends them (the focused widget); the only help the test
// gives is the window manager's: a newly shown window gets the keyboard. Screenshots go to
// test-output/keyboard.
#include "effects/EffectCatalogues.h"
#include "engine/StudioSession.h"
#include "resources/ArtPixmap.h"
#include "ui/StudioWindowFactory.h"
#include "ui/dialogs/CapSetDlg.h"
#include "ui/guide/WelcomeWidget.h"
#include "ui/main/MainWidget.h"
#include "ui/panels/ItemWidget.h"
#include "ui/panels/ZnlvjingWidget.h"
#include "ui/style/KeyboardFocus.h"
#include "ui/style/StudioStyle.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

void shot(QWidget *window, const char *name) {
    const QString folder = QStringLiteral(SCREENSHOT_DIR "/keyboard");
    QDir().mkpath(folder);
    QTest::qWait(300); // a few camera frames on the preview
    QVERIFY(window->grab().save(folder + QLatin1Char('/') + QLatin1String(name)));
}

void press(int key) {
    QWidget *target = QApplication::focusWidget();
    if (target == nullptr)
        target = QApplication::activeWindow();
    QVERIFY2(target, "no window has the keyboard");
    QTest::keyClick(target, Qt::Key(key));
}

// The window manager's part: a window that shows gets the keyboard.
bool activate(QWidget *window) {
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

template <typename Wanted> Wanted *focused() {
    return qobject_cast<Wanted *>(QApplication::focusWidget());
}

// Tab until a widget of that name has the focus.
bool tabTo(const char *name, int limit = 80) {
    for (int i = 0; i < limit; ++i) {
        if (QApplication::focusWidget() &&
            QApplication::focusWidget()->objectName() == QLatin1String(name))
            return true;
        press(Qt::Key_Tab);
    }
    return false;
}

// Arrow keys through a drop-down list until its text starts with `wanted`.
bool arrowTo(QComboBox *box, const QString &wanted) {
    press(Qt::Key_Home);
    for (int i = 0; i < box->count(); ++i) {
        if (box->currentText().startsWith(wanted))
            return true;
        press(Qt::Key_Down);
    }
    return box->currentText().startsWith(wanted);
}

template <typename T> T *openTopLevel() {
    for (QWidget *widget : QApplication::topLevelWidgets())
        if (auto *found = qobject_cast<T *>(widget); found && found->isVisible())
            return found;
    return nullptr;
}

} // namespace

class KeyboardWalkTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void firstStartToFilteredCameraByKeyboard();
};

void KeyboardWalkTest::initTestCase() {
    const QString clip = QString::fromLocal8Bit(qgetenv("VH_FACE_CLIP"));
    if (clip.isEmpty() || !QFileInfo::exists(clip))
        QSKIP("the face clip is not built (ffmpeg missing)");
    qputenv("VH_CAMERA_FILE", clip.toLocal8Bit());
    QDir(QDir::home().filePath(QStringLiteral(".config"))).removeRecursively();
    ArtPixmap::registerCollection();
    StudioStyle::apply(*qApp);
    QApplication::setQuitOnLastWindowClosed(false);
}

void KeyboardWalkTest::firstStartToFilteredCameraByKeyboard() {
    QDir::setCurrent(QString::fromLocal8Bit(qgetenv("VH_DATA_DIR")));
    auto session = std::make_unique<StudioSession>();
    QVERIFY(session->settings().welcomeWanted());
    StudioWindowFactory windows(*session);
    QPointer<QWidget> first = windows.createFirstWindow();
    first->show();
    QVERIFY(activate(first));

    // The guide: the shown page's button has the keyboard; Return presses it twice.
    auto *guide = qobject_cast<WelcomeWidget *>(first.data());
    QVERIFY(guide);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("nextButton"));
    QVERIFY(KeyboardFocus::visibleRing() == nullptr); // no key pressed yet
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(guide->page() == 2 && guide->idle(), 10000);
    QCOMPARE(QApplication::focusWidget()->objectName(), QStringLiteral("iknowButton"));
    shot(guide, "walk-01-guide-second-page.png");
    press(Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(windows.currentMainWindow() != nullptr, 10000);
    QPointer<MainWidget> studio = qobject_cast<MainWidget *>(windows.currentMainWindow());
    QVERIFY(studio);

    // The first start opens the settings: the camera list has the keyboard; arrows choose the
    // file camera and, a Tab on, 1280 x 720; Escape closes the dialog.
    QTRY_VERIFY_WITH_TIMEOUT(openTopLevel<CapSetDlg>(), 10000);
    CapSetDlg *settings = openTopLevel<CapSetDlg>();
    QVERIFY(activate(settings));
    QCOMPARE(focused<QComboBox>(), settings->cameraCombo());
    QVERIFY2(arrowTo(settings->cameraCombo(), QStringLiteral("File camera")),
             "the file camera is not offered");
    press(Qt::Key_Tab);
    QCOMPARE(focused<QComboBox>(), settings->sizeCombo());
    QVERIFY2(arrowTo(settings->sizeCombo(), QStringLiteral("1280 x 720")),
             "the file camera offers no 1280 x 720");
    shot(settings, "walk-02-settings.png");
    press(Qt::Key_Escape);
    QTRY_VERIFY(!openTopLevel<CapSetDlg>());

    // The studio: Tab to the camera button, Space starts the camera.
    QVERIFY(activate(studio));
    QVERIFY(tabTo("cameraButton"));
    press(Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(session->sources().cameraRunning(), 10000);
    QTRY_COMPARE_WITH_TIMEOUT(session->outputView().snapshot().size(), QSize(1280, 720), 15000);

    // The right column, if folded away, opens from its arrow button; Tab reaches the first
    // filter tile, Right moves to the second, Space turns its filter on.
    if (!studio->rightShown()) {
        QVERIFY(tabTo("sideArrowButton"));
        press(Qt::Key_Space);
        QTRY_VERIFY(studio->rightShown());
    }
    QVERIFY(tabTo("filterTile0"));
    press(Qt::Key_Right);
    auto *tile = focused<ItemWidget>();
    QVERIFY(tile);
    QCOMPARE(tile->objectName(), QStringLiteral("filterTile1"));
    press(Qt::Key_Space);
    const std::string filter =
        EffectCatalogues::filterNameForCaption(tile->caption().toStdString());
    QVERIFY(!filter.empty());
    QCOMPARE(session->effects().filters(), std::vector<std::string>{filter});
    QVERIFY(tile->selected());
    QVERIFY(session->sources().cameraRunning());
    shot(studio, "walk-03-camera-with-filter.png");

    // Quit as the studio does, waiting for every worker.
    QSignalSpy finished(session.get(), &StudioSession::shutdownFinished);
    studio->close();
    QTRY_VERIFY_WITH_TIMEOUT(!finished.isEmpty(), 15000);
    QVERIFY(finished.first().at(0).toBool());
    delete studio.data();
    delete first.data();
}

QTEST_MAIN(KeyboardWalkTest)
#include "KeyboardWalkTest.moc"
