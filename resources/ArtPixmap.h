#pragma once
// Loads the studio's pictures for a screen of a given pixel ratio. Style sheets and icons pick
// the "@2x" drawing by themselves; a plain QPixmap(path) does not, so widgets that paint a
// picture themselves (image buttons, window backgrounds) load it through here. The returned
// pixmap carries its device pixel ratio: its logical size is size() / devicePixelRatio().
#include <QPixmap>
#include <QString>

class ArtPixmap {
public:
    // Registers the compiled-in collection. The collection lives in a static library, so a
    // program calls this once before any style sheet names a picture; load() calls it itself.
    static void registerCollection();

    // The picture at a resource path, the 2x drawing when devicePixelRatio is above 1 and one
    // exists; a null pixmap when the path names no picture.
    static QPixmap load(const QString &path, qreal devicePixelRatio);

    // Logical size of the picture (the 1x drawing), or an empty size when there is none.
    static QSize logicalSize(const QString &path);

    // "<base>_hover" and so on: the path of an image button's look for a state (0 normal,
    // 1 hover, 2 pressed).
    static QString statePath(const QString &base, int state);

    // Where the 2x drawing of a path lives: "@2x" before the last suffix, or at the end.
    static QString doublePath(const QString &path);
};
