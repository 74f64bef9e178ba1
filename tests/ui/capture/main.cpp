#include <QApplication>
#include <QtTest>

#include <memory>

QObject *makeFrameZonesTest();
QObject *makeScreenFitTest();
QObject *makeRegionCaptureTest();
QObject *makeScreenGrabberTest();

// "grabber" as the first argument runs only the grabber's tests (the run on a scaled screen).
int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    const bool grabberOnly = argc > 1 && qstrcmp(argv[1], "grabber") == 0;
    if (grabberOnly) {
        --argc;
        ++argv;
    }
    using Maker = QObject *(*)();
    const QList<Maker> all = {makeFrameZonesTest, makeScreenFitTest, makeRegionCaptureTest,
                              makeScreenGrabberTest};
    int failed = 0;
    for (Maker make : grabberOnly ? QList<Maker>{makeScreenGrabberTest} : all) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
