// Slides and thumbnails: how pictures of every shape are fitted, what an unreadable or huge file
// gives, and that large JPEGs are read reduced.
#include "ui/sources/SlideFit.h"

#include <QTemporaryDir>
#include <QtTest>

class SlideFitTest : public QObject {
    Q_OBJECT
private slots:
    void fits_data();
    void fits();
    void unreadableFilesAreWhite_data();
    void unreadableFilesAreWhite();
    void largeJpegIsReadReduced();

private:
    QTemporaryDir m_dir;
};

namespace {

quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xedb88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void putBigEndian(QByteArray &bytes, int at, quint32 value) {
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = char((value >> (24 - 8 * i)) & 0xff);
}

// A PNG whose header says 30000 x 30000 (a full decode would need 3.6 GB).
QByteArray hugePngHeader() {
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    tiny.save(&buffer, "PNG");
    // Signature (8), IHDR length (4), "IHDR" (4), width, height, ..., CRC over type and data.
    putBigEndian(bytes, 16, 30000);
    putBigEndian(bytes, 20, 30000);
    putBigEndian(bytes, 29, crc32(bytes.mid(12, 17)));
    return bytes;
}

} // namespace

void SlideFitTest::fits_data() {
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QSize>("box");
    QTest::addColumn<QRect>("drawn");
    QTest::newRow("portrait slide")
        << QSize(480, 640) << QSize(640, 480) << QRect(140, 0, 360, 480);
    QTest::newRow("1280 x 720 slide")
        << QSize(1280, 720) << QSize(640, 480) << QRect(0, 60, 640, 360);
    QTest::newRow("640 x 480 fills the slide")
        << QSize(640, 480) << QSize(640, 480) << QRect(0, 0, 640, 480);
    QTest::newRow("one-pixel-high strip")
        << QSize(3000, 1) << QSize(640, 480) << QRect(0, 239, 640, 1);
    QTest::newRow("wide thumbnail") << QSize(100, 50) << QSize(80, 80) << QRect(0, 20, 80, 40);
    QTest::newRow("square thumbnail") << QSize(33, 33) << QSize(80, 80) << QRect(0, 0, 80, 80);
    QTest::newRow("tall thumbnail") << QSize(50, 200) << QSize(80, 80) << QRect(30, 0, 20, 80);
}

void SlideFitTest::fits() {
    QFETCH(QSize, picture);
    QFETCH(QSize, box);
    QFETCH(QRect, drawn);
    QImage source(picture, QImage::Format_RGB32);
    source.fill(QColor(20, 40, 200));
    const QImage fitted = SlideFit::fit(source, box);
    QCOMPARE(fitted.size(), box);
    QCOMPARE(fitted.format(), QImage::Format_RGB32);
    for (const QPoint &p : {drawn.topLeft(), drawn.bottomRight()})
        QCOMPARE(fitted.pixelColor(p), QColor(20, 40, 200));
    for (const QPoint &p : {drawn.topLeft() - QPoint(1, 1), drawn.bottomRight() + QPoint(1, 1)})
        if (QRect(QPoint(), box).contains(p))
            QCOMPARE(fitted.pixelColor(p), QColor(Qt::white));
    // Read from a file, the same fit.
    const QString path = m_dir.filePath(QStringLiteral("fit.png"));
    QVERIFY(source.save(path));
    const QImage read = SlideFit::readFitted(path, box);
    QCOMPARE(read.pixelColor(drawn.center()), QColor(20, 40, 200));
}

void SlideFitTest::unreadableFilesAreWhite_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("not a picture") << QByteArray("this is not a picture");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("30000 x 30000 header") << hugePngHeader();
}

void SlideFitTest::unreadableFilesAreWhite() {
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bad.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QVERIFY(SlideFit::read(path, SlideFit::kSlide).isNull());
    for (const QSize &box : {SlideFit::kSlide, SlideFit::kThumbnail}) {
        const QImage fitted = SlideFit::readFitted(path, box);
        QCOMPARE(fitted.size(), box);
        QCOMPARE(fitted.pixelColor(box.width() / 2, box.height() / 2), QColor(Qt::white));
    }
    QVERIFY(
        SlideFit::read(m_dir.filePath(QStringLiteral("missing.png")), SlideFit::kSlide).isNull());
}

void SlideFitTest::largeJpegIsReadReduced() {
    QImage big(4000, 3000, QImage::Format_RGB32);
    big.fill(QColor(200, 30, 30));
    const QString path = m_dir.filePath(QStringLiteral("big.jpg"));
    QVERIFY(big.save(path, "JPEG", 80));
    const QImage read = SlideFit::read(path, SlideFit::kSlide);
    QCOMPARE(read.size(), QSize(640, 480));
    QVERIFY(std::abs(read.pixelColor(320, 240).red() - 200) < 12);
}

QObject *makeSlideFitTest() {
    return new SlideFitTest;
}

#include "SlideFitTest.moc"
