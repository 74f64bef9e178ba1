/*
 * Produces picture and video files with known colours, and reads single pixels back out of raw
 * YUYV frames. The clip writer sends each flat colour through an FFV1 encoder and a Matroska
 * muxer, draining packets after every frame and once more after the flush. Its steps share one
 * error text that keeps the first failure, and the cleanup at the end runs whichever step failed.
 * The still pictures are filled in memory and leave the encoding to OpenCV.
 */
#include "TestClips.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <algorithm>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

namespace testclips {

namespace {

// Adding 0.5 before the cast rounds to the nearest level, as the cast alone cuts off: 28.6 becomes
// 29. Values outside the range stop at 0 or 255 instead of wrapping.
unsigned char clamp(double value) {
    return static_cast<unsigned char>(std::min(255.0, std::max(0.0, value + 0.5)));
}

std::string avText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof(text));
    return text;
}

// Hands every packet the encoder has ready to the file.
int drain(AVCodecContext *encoder, AVFormatContext *file, AVStream *stream, AVPacket *packet) {
    for (;;) {
        const int result = avcodec_receive_packet(encoder, packet);
        // Neither is an error: EAGAIN means the encoder wants another frame first, and EOF means
        // that it has been flushed and emptied.
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF)
            return 0;
        if (result < 0)
            return result;
        // The encoder counts in frames while the muxer has its own unit. At 10 frames per second
        // and a stream unit of 1/1000, frame 3 becomes 300. Without this the clip would play at
        // the wrong speed.
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(file, packet);
        if (written < 0)
            return written;
    }
}

} // namespace

std::string writeColourClip(const std::string &path, int width, int height, int rate,
                            const std::vector<ReplayColour> &frames) {
    AVFormatContext *file = nullptr;
    AVCodecContext *encoder = nullptr;
    AVFrame *frame = av_frame_alloc();
    AVPacket *packet = av_packet_alloc();
    std::string error;
    // Keeps only the first message, since later failures usually follow from it, and returns
    // whether the step worked so that steps can be chained with &&.
    const auto check = [&](int result, const char *what) {
        if (result < 0 && error.empty())
            error = std::string(what) + ": " + avText(result);
        return result >= 0;
    };
    const AVCodec *codec = avcodec_find_encoder(AV_CODEC_ID_FFV1);
    if (codec == nullptr)
        error = "no FFV1 encoder";
    else if (check(avformat_alloc_output_context2(&file, nullptr, "matroska", path.c_str()),
                   "output")) {
        AVStream *stream = avformat_new_stream(file, nullptr);
        encoder = avcodec_alloc_context3(codec);
        encoder->width = width;
        encoder->height = height;
        encoder->pix_fmt = AV_PIX_FMT_BGR0;
        encoder->time_base = {1, rate};
        encoder->framerate = {rate, 1};
        // Such containers keep the codec's setup data in the file header. The flag has to be set
        // before the encoder is opened, because that is when the data is produced.
        if (file->oformat->flags & AVFMT_GLOBALHEADER)
            encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        stream->time_base = encoder->time_base; // a wish; the muxer settles it
        // The order matters: opening the encoder fills in the parameters that are copied to the
        // stream, and the header written last needs both those and the open file.
        if (check(avcodec_open2(encoder, codec, nullptr), "encoder") &&
            check(avcodec_parameters_from_context(stream->codecpar, encoder), "parameters") &&
            check(avio_open(&file->pb, path.c_str(), AVIO_FLAG_WRITE), "open") &&
            check(avformat_write_header(file, nullptr), "header")) {
            frame->width = width;
            frame->height = height;
            frame->format = AV_PIX_FMT_BGR0;
            check(av_frame_get_buffer(frame, 0), "frame");
            for (std::size_t i = 0; i < frames.size() && error.empty(); ++i) {
                // The encoder may still hold a reference to the previous picture's buffer; this
                // gives the frame a buffer of its own before it is painted over.
                check(av_frame_make_writable(frame), "frame");
                for (int y = 0; y < height; ++y) {
                    // Rows are found through linesize, which may be larger than width * 4 because
                    // of alignment.
                    unsigned char *row = frame->data[0] + y * frame->linesize[0];
                    for (int x = 0; x < width; ++x) {
                        row[x * 4] = frames[i].blue;
                        row[x * 4 + 1] = frames[i].green;
                        row[x * 4 + 2] = frames[i].red;
                        row[x * 4 + 3] = 255;
                    }
                }
                // Counted in units of 1/rate, so at 15 frames per second frame 30 is shown at two
                // seconds.
                frame->pts = static_cast<std::int64_t>(i);
                check(avcodec_send_frame(encoder, frame), "encode") &&
                    check(drain(encoder, file, stream, packet), "write");
            }
            // A null frame tells the encoder that no more input follows, so it gives up the
            // packets it has held back. They must be written before the trailer.
            check(avcodec_send_frame(encoder, nullptr), "flush") &&
                check(drain(encoder, file, stream, packet), "write");
            check(av_write_trailer(file), "trailer");
        }
        // Freeing the format context does not close the file, so that is done first. The free
        // calls below accept null pointers, which is what an early failure leaves.
        if (file->pb != nullptr)
            avio_closep(&file->pb);
    }
    avcodec_free_context(&encoder);
    avformat_free_context(file);
    av_frame_free(&frame);
    av_packet_free(&packet);
    return error;
}

bool writeQuadrantPicture(const std::string &path, int width, int height) {
    cv::Mat bgr(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const ReplayColour c = ReplayFrames::colourAt(x, y, width, height);
            bgr.at<cv::Vec3b>(y, x) = cv::Vec3b(c.blue, c.green, c.red);
        }
    }
    return cv::imwrite(path, bgr);
}

bool writeStripePicture(const std::string &path, int width, int height,
                        const std::vector<ReplayColour> &stripes) {
    cv::Mat bgr(height, width, CV_8UC3);
    for (int x = 0; x < width; ++x) {
        // Whole-number division spreads the columns: with three stripes over 640 columns, x 213
        // gives 639 / 640 = 0 and x 214 gives 642 / 640 = 1. The list must not be empty.
        const ReplayColour c = stripes[x * stripes.size() / width];
        bgr.col(x).setTo(cv::Scalar(c.blue, c.green, c.red));
    }
    return cv::imwrite(path, bgr);
}

ReplayColour yuyvColour(const unsigned char *frame, int width, int x, int y) {
    // Two neighbouring pixels share four bytes: luma, U, luma, V. For x = 5 the pair starts at
    // pixel 4, and the pixel's own luma is byte 2 of it.
    const unsigned char *pair = frame + (static_cast<std::size_t>(y) * width + (x & ~1)) * 2;
    const double luma = pair[(x & 1) * 2];
    const double u = pair[1] - 128.0;
    const double v = pair[3] - 128.0;
    // In the order blue, green, red. Luma 100 with U 128 and V 228 gives blue 100, green 28.6
    // rounded to 29, and red 240.2 rounded to 240.
    return {clamp(luma + 1.772 * u), clamp(luma - 0.344 * u - 0.714 * v), clamp(luma + 1.402 * v)};
}

} // namespace testclips
