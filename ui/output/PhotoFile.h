#pragma once
// Writing a photo where the user asked: the name decides the format, a name without a picture
// suffix gets ".jpg", a format that cannot be written is refused before anything is written, and
// the file appears only when every byte of it is written.
#include <QCoreApplication>
#include <QImage>
#include <QString>

class PhotoFile {
    Q_DECLARE_TR_FUNCTIONS(PhotoFile)

public:
    struct Result {
        bool ok = false;
        QString path;  // the file written (the chosen name, with ".jpg" added where needed)
        QString error; // what to tell the user when not ok
    };

    // The name the photo is written under: the chosen one, or with ".jpg" when its suffix names
    // no picture format.
    static QString completedName(const QString &chosen);
    static Result save(const QImage &photo, const QString &chosen);
};
