#pragma once
// Turns a bottom-up frame into the picture the preview widgets show.
#include <QDateTime>
#include <QImage>

// Upright copy of a 4-byte bottom-up frame.
QImage uprightPicture(const unsigned char *frame, int width, int height);

// The main preview of one frame: upright, and the letterbox for frames wider than 4:3. The
// recording time is the studio window's own badge over the preview, not part of the picture.
QImage mainPreviewPicture(const unsigned char *frame, int width, int height);
