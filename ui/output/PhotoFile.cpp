/*
 * Turns the chosen name into a path with a picture suffix, checks format and picture, then encodes
 * into a QSaveFile. Each failure returns early with a text for the user, and ok is set only after
 * the commit succeeds.
 */
#include "ui/output/PhotoFile.h"

#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

namespace {
QByteArray suffixOf(const QString &path) {
    return QFileInfo(path).suffix().toLower().toLatin1();
}

bool isPictureSuffix(const QByteArray &suffix) {
    if (suffix.isEmpty())
        return false;
    // "gif" is a picture suffix even where no plug-in reads it.
    return suffix == "gif" || suffix == "jpeg" || suffix == "jpg" ||
           QImageReader::supportedImageFormats().contains(suffix) ||
           QImageWriter::supportedImageFormats().contains(suffix);
}
} // namespace

QString PhotoFile::completedName(const QString &chosen) {
    // "PHOTO.PNG" stays as it is, because suffixes are compared in lower case; "photo.v2" becomes
    // "photo.v2.jpg". An empty name stays empty, which save refuses.
    if (chosen.isEmpty() || isPictureSuffix(suffixOf(chosen)))
        return chosen;
    return chosen + QStringLiteral(".jpg");
}

PhotoFile::Result PhotoFile::save(const QImage &photo, const QString &chosen) {
    Result result;
    result.path = completedName(chosen);
    if (result.path.isEmpty()) {
        result.error = tr("请选择照片的保存位置！");
        return result;
    }
    const QByteArray format = suffixOf(result.path);
    // A suffix can count as a picture without being writable: "gif" passes completedName and is
    // refused here when no writer supports it.
    if (!QImageWriter::supportedImageFormats().contains(format)) {
        result.error = tr("不支持保存为%1格式，请选择JPG、PNG或BMP格式！")
                           .arg(QString::fromLatin1(format.toUpper()));
        return result;
    }
    if (photo.isNull()) {
        result.error = tr("没有可以保存的画面！");
        return result;
    }
    QSaveFile file(result.path);
    if (!file.open(QIODevice::WriteOnly)) {
        result.error = tr("照片保存失败：%1").arg(file.errorString());
        return result;
    }
    QImageWriter writer(&file, format);
    if (format == "jpg" || format == "jpeg")
        writer.setQuality(92);
    if (!writer.write(photo)) {
        result.error = tr("照片保存失败：%1").arg(writer.errorString());
        // QSaveFile replaces the target at commit, so cancelling leaves a file already under that
        // name untouched.
        file.cancelWriting();
        return result;
    }
    if (!file.commit()) {
        result.error = tr("照片保存失败：%1").arg(file.errorString());
        return result;
    }
    result.ok = true;
    return result;
}
