#include <QApplication>
#include <QtTest>

#include <memory>

QObject *makeFrameZonesTest();
QObject *makeScreenFitTest();
QObject *makeRegionCaptureTest();

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeFrameZonesTest, makeScreenFitTest, makeRegionCaptureTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
