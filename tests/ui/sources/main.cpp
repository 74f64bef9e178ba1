/*
 * Runs both test objects one after another in one QApplication and returns the sum of their
 * failure counts.
 */
#include <QApplication>
#include <QtTest>

#include <memory>

QObject *makeSlideFitTest();
QObject *makePicturePageTest();

int main(int argc, char *argv[]) {
    QApplication app(argc, argv);
    int failed = 0;
    for (auto make : {makeSlideFitTest, makePicturePageTest}) {
        std::unique_ptr<QObject> test(make());
        failed += QTest::qExec(test.get(), argc, argv);
    }
    return failed;
}
