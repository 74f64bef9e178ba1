#pragma once
// The pictures of a video or picture file on a clock of their own: the file plays at its own
// speed and starts again from its beginning when it ends; a picture file is a video of one
// frame. Each picture comes out as packed YUYV (full-range BT.601, as webcams send it) at the
// size asked for: the file's picture scaled to cover it and cropped around the centre, the way
// a camera frames a scene, so nothing is stretched.
//
// Not thread-safe: one thread at a time. It is the file camera's source of pictures
// (FileCameraVideoIo).
#include "capture/CameraPictureSource.h"

#include <cstdint>
#include <string>
#include <vector>

struct AVCodecContext;
struct AVFormatContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

class FileFrameSource : public CameraPictureSource {
public:
    FileFrameSource();
    ~FileFrameSource() override;
    FileFrameSource(const FileFrameSource &) = delete;
    FileFrameSource &operator=(const FileFrameSource &) = delete;

    // Opens a regular file and decodes its first picture. 0, or -1 with *error saying why in
    // words a user can act on ("... cannot be read: No such file or directory").
    int open(const std::string &path, std::string *error);
    void close();
    bool isOpen() const { return m_format != nullptr; }

    // The size of the file's pictures as they are shown (non-square pixels widened).
    int width() const { return m_displayWidth; }
    int height() const { return m_displayHeight; }
    // True once the file turned out to hold a single picture.
    bool isStill() const { return m_still; }

    // Back to the first picture and to time 0. 0, or -1 when the file cannot be read again.
    int rewind() override;

    // Writes the picture shown `seconds` after the start (times only move forward) into out,
    // width x height YUYV pixels, width * height * 2 bytes; width must be even. Times beyond
    // the end wrap around to the beginning. 0, or -1 when no picture can be decoded any more.
    int pictureAt(double seconds, unsigned char *out, int width, int height);
    // The same as a camera's picture: YUYV only, any other format fails.
    int pictureAt(double seconds, std::uint32_t pixelFormat, std::uint32_t width,
                  std::uint32_t height, std::vector<unsigned char> &out) override;

private:
    int openInput(std::string *error);
    void closeInput();
    int decodeNext(AVFrame *into);
    int restartPass();
    double passTime(const AVFrame *frame);
    int convert(const AVFrame *frame, int width, int height);
    // The common case, 4:2:0 pictures in BT.601 colours, by libyuv: a fraction of the scaler's
    // cost. The arguments are convert()'s with the covering size worked out.
    void convertPlanar(const AVFrame *frame, int width, int height, int scaledWidth,
                       int scaledHeight, bool fullRange);

    std::string m_path;
    AVFormatContext *m_format = nullptr;
    AVCodecContext *m_decoder = nullptr;
    AVPacket *m_packet = nullptr;
    AVFrame *m_shown = nullptr;   // the picture in effect at the last asked time
    AVFrame *m_pending = nullptr; // the next decoded picture, not yet due
    bool m_pendingValid = false;
    double m_pendingTime = 0;
    int m_stream = -1;
    double m_timeBase = 0;      // seconds per timestamp unit
    double m_frameDuration = 0; // nominal, from the file's frame rate
    bool m_draining = false;    // the end of the file was handed to the decoder
    bool m_still = false;
    int m_passes = 0;              // times the file was played to its end
    int m_passFrames = 0;          // pictures decoded since the file last started over
    std::int64_t m_passOrigin = 0; // timestamp of the pass's first picture
    double m_passLast = 0;         // time of the pass's latest picture, from the pass start
    double m_loopBase = 0;         // where the current pass starts on the play clock
    double m_pixelAspect = 1;      // shown width of a pixel, in heights
    int m_displayWidth = 0;
    int m_displayHeight = 0;

    SwsContext *m_scaler = nullptr;
    std::vector<unsigned char> m_converted; // the shown picture at the last asked size
    int m_convertedWidth = 0;
    int m_convertedHeight = 0;
    bool m_convertedValid = false;
    std::vector<unsigned char> m_scaled;  // the covering picture before cropping
    std::vector<unsigned char> m_widened; // the cropped planes in the full 0-255 range
};
