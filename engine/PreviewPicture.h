#pragma once
// Turns a bottom-up frame into the picture the preview widgets show.
#include <QDateTime>
#include <QImage>

// Upright copy of a 4-byte bottom-up frame.
QImage uprightPicture(const unsigned char *frame, int width, int height);

// The red dot and "录制时间： hh : mm : ss" drawn into the bottom-left corner of a preview picture.
void drawRecordingOverlay(QImage &picture, qint64 seconds);

// The main preview of one frame: upright, the recording overlay while recording, and the
// letterbox for frames wider than 4:3.
QImage mainPreviewPicture(const unsigned char *frame, int width, int height, bool recording,
                          const QDateTime &recordStart);
