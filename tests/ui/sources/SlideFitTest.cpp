// Slides and thumbnails: how pictures of every shape are fitted, what an unreadable or huge file
// gives, and that large JPEGs are read reduced.
#include "ui/sources/SlideFit.h"

#include <QImageWriter>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// The _data slots supply rows for the slots of the same name, each run once per row. Results are
// judged by size, pixel colour or a null image.
class SlideFitTest : public QObject {
    Q_OBJECT
private slots:
    void fits_data();
    void fits();
    void unreadableFilesAreWhite_data();
    void unreadableFilesAreWhite();
    void largeJpegIsReadReduced();
    void hostileFilesAreWhiteAtOnce();

private:
    QTemporaryDir m_dir;
};

namespace {

// The checksum PNG puts after each chunk, worked out bit by bit: the register starts as all ones,
// takes each byte into its low end and is inverted at the end.
quint32 crc32(const QByteArray &bytes) {
    quint32 crc = 0xffffffffu;
    for (char c : bytes) {
        crc ^= quint8(c);
        // `0u - (crc & 1u)` is all ones when the low bit is set and zero otherwise, so the
        // polynomial is mixed in for a set bit only, without a branch.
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
    // Type and data are 4 + 13 = 17 bytes from offset 12, so the checksum sits at 29. With the old
    // one a decoder could refuse the file before its size matters.
    putBigEndian(bytes, 29, crc32(bytes.mid(12, 17)));
    return bytes;
}

// A progressive JPEG whose frame header claims 30000 x 30000: decoding it, even reduced, made
// the decoder hold 2.9 GB.
QByteArray progressiveBomb() {
    QImage tiny(64, 64, QImage::Format_RGB32);
    tiny.fill(Qt::blue);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "JPEG");
    writer.setProgressiveScanWrite(true);
    writer.write(tiny);
    // FF C2 starts the frame header of a progressive JPEG. Two bytes of length and one of
    // precision follow, which puts the height at +5 and the width at +7.
    const int frame = bytes.indexOf(QByteArray("\xff\xc2", 2));
    if (frame > 0) {
        for (int at : {frame + 5, frame + 7}) {
            bytes[at] = char(30000 >> 8);
            bytes[at + 1] = char(30000 & 0xff);
        }
    }
    return bytes;
}

} // namespace

// The smaller side ratio sets the scale and the rest is split evenly: 480 x 640 in 640 x 480 gives
// 480 / 640 = 0.75, so 360 x 480 at x = (640 - 360) / 2 = 140.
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
    // 640 / 3000 would leave 0.2 of a pixel in height; the picture must still get one row, at (480
    // - 1) / 2 = 239.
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
    QTest::newRow("30000 x 30000 progressive JPEG") << progressiveBomb();
}

void SlideFitTest::unreadableFilesAreWhite() {
    QFETCH(QByteArray, bytes);
    const QString path = m_dir.filePath(QStringLiteral("bad.png"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();
    QVERIFY(SlideFit::read(path, SlideFit::kSlide).isNull());
    // read() reports the failure as a null image; readFitted() turns it into a white picture of
    // the full box size.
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
    // 640 / 4000 = 0.16 and 3000 x 0.16 = 480, so the box is filled exactly. JPEG is lossy, hence
    // the margin on red.
    QCOMPARE(read.size(), QSize(640, 480));
    QVERIFY(std::abs(read.pixelColor(320, 240).red() - 200) < 12);
}

void SlideFitTest::hostileFilesAreWhiteAtOnce() {
    // Makes sure the patch took: progressiveBomb() returns the picture unchanged if it finds no
    // marker. The length 9 is needed because the pattern holds a zero byte.
    QVERIFY(progressiveBomb().contains(QByteArray("\xff\xc2\x00\x11\x08\x75\x30\x75\x30", 9)));
    // A FIFO named like a picture: opening it for reading used to wait for a writer for good,
    // holding the loader's thread and with it the program's end.
    const QByteArray fifo = QFile::encodeName(m_dir.filePath(QStringLiteral("x.png")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // On its own thread, so that a read that hangs can be noticed after ten seconds. The lambda
    // refers to `fifo`, which is declared first and so outlives the future.
    auto reading = std::async(std::launch::async, [&fifo] {
        return SlideFit::readFitted(QFile::decodeName(fifo), SlideFit::kThumbnail);
    });
    if (reading.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
        // The future's destructor waits for the thread, so the reader must be let go before QFAIL
        // returns. Opening the write end succeeds once a reader is there, and closing it gives
        // that reader end of file; O_NONBLOCK keeps this side from waiting in turn.
        while (reading.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            const int writer = ::open(fifo.constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
        }
        QFAIL("reading a FIFO waited for a writer");
    }
    QCOMPARE(reading.get().pixelColor(40, 40), QColor(Qt::white));
}

QObject *makeSlideFitTest() {
    return new SlideFitTest;
}

#include "SlideFitTest.moc"
