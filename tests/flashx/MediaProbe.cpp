/*
 * Reads a recording once from start to end and reports its streams, timing and decoded pictures in
 * a MediaProbe. probeMedia takes codec, size and rate facts from the stream headers, then one
 * packet loop both widens a time span for audio and video and feeds the video decoder. Each
 * decoded picture overwrites the previous one in lastFrame, so what remains is the last one the
 * decoder gave out. meanDifference shares no state with the probing and works on packed BGR
 * buffers of that same layout.
 */
#include "tests/flashx/MediaProbe.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace {

// Range of timestamps in a stream's own time base, with end excluded. The inverted start values
// let the first packet set both ends through min and max. A span that saw no packet keeps end
// below first, which seconds() turns into 0.
struct Span {
    std::int64_t first = std::numeric_limits<std::int64_t>::max();
    std::int64_t end = std::numeric_limits<std::int64_t>::min();
    double seconds(AVRational base) const {
        return end > first ? static_cast<double>(end - first) * av_q2d(base) : 0.0;
    }
};

// Converts the picture to packed BGR at its own size, with no padding between rows, so pixel (x,
// y) starts at byte (y * width + x) * 3.
void keepFrame(const AVFrame *frame, MediaProbe &probe) {
    SwsContext *sws = sws_getContext(
        frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), frame->width,
        frame->height, AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    probe.lastFrame.assign(static_cast<std::size_t>(frame->width) * frame->height * 3, 0);
    // Taken after assign, which may move the buffer.
    uint8_t *planes[1] = {probe.lastFrame.data()};
    int strides[1] = {frame->width * 3};
    sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides);
    sws_freeContext(sws);
}

} // namespace

MediaProbe probeMedia(const std::string &path) {
    MediaProbe probe;
    AVFormatContext *format = nullptr;
    // The "file:" prefix keeps a colon inside the path from being read as a protocol name. A
    // failed open leaves no context behind, so this exit has nothing to close, unlike the next
    // one.
    if (avformat_open_input(&format, ("file:" + path).c_str(), nullptr, nullptr) < 0) {
        probe.error = "cannot open";
        return probe;
    }
    if (avformat_find_stream_info(format, nullptr) < 0) {
        probe.error = "no stream info";
        avformat_close_input(&format);
        return probe;
    }
    probe.opened = true;
    int videoIndex = av_find_best_stream(format, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int audioIndex = av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext *decoder = nullptr;
    // A missing stream gives a negative index; its fields then keep their defaults and the decoder
    // stays null.
    if (videoIndex >= 0) {
        AVStream *stream = format->streams[videoIndex];
        probe.videoCodec = avcodec_get_name(stream->codecpar->codec_id);
        probe.videoProfile = stream->codecpar->profile;
        probe.width = stream->codecpar->width;
        probe.height = stream->codecpar->height;
        probe.frameRate = av_q2d(stream->avg_frame_rate);
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, stream->codecpar);
        avcodec_open2(decoder, codec, nullptr);
    }
    if (audioIndex >= 0) {
        AVCodecParameters *par = format->streams[audioIndex]->codecpar;
        probe.audioCodec = avcodec_get_name(par->codec_id);
        probe.channels = par->ch_layout.nb_channels;
        probe.sampleRate = par->sample_rate;
    }
    Span video;
    Span audio;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    // One packet can yield no picture or several, so this drains the decoder until it wants more
    // input or has ended. It needs a decoder, which both callers check first.
    auto receive = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            ++probe.decodedFrames;
            keepFrame(frame, probe);
        }
    };
    while (av_read_frame(format, packet) >= 0) {
        Span *span = packet->stream_index == videoIndex   ? &video
                     : packet->stream_index == audioIndex ? &audio
                                                          : nullptr;
        // Packets come in decoding order, so with B-frames the times jump back and forth. Times 0,
        // 3, 1, 2 with duration 1 give first 0 and end 4.
        if (span && packet->pts != AV_NOPTS_VALUE) {
            span->first = std::min(span->first, packet->pts);
            span->end = std::max(span->end, packet->pts + packet->duration);
        }
        if (packet->stream_index == videoIndex && decoder) {
            if (avcodec_send_packet(decoder, packet) >= 0) {
                receive();
            }
        }
        av_packet_unref(packet);
    }
    // The null packet tells the decoder that the input is over, and it releases the pictures it
    // held back for reordering. Without this step decodedFrames would fall short and lastFrame
    // could be an earlier picture.
    if (decoder) {
        avcodec_send_packet(decoder, nullptr);
        receive();
    }
    if (videoIndex >= 0) {
        // The length counts from the first packet, the end from time zero: first 15 and end 45 in
        // a base of 1/15 give 2 seconds and an end at 3. The time base belongs to the format
        // context, so this comes before the close.
        probe.videoSeconds = video.seconds(format->streams[videoIndex]->time_base);
        probe.videoEnd = video.end * av_q2d(format->streams[videoIndex]->time_base);
    }
    if (audioIndex >= 0) {
        probe.audioSeconds = audio.seconds(format->streams[audioIndex]->time_base);
        probe.audioEnd = audio.end * av_q2d(format->streams[audioIndex]->time_base);
    }
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&format);
    return probe;
}

// The rectangle excludes x1 and y1 and must lie inside both pictures, as indexes are not checked.
// Each channel counts as one sample: a single pixel that differs by 3, 0 and 0 gives 1.0. An empty
// rectangle gives 0.
double meanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                      int width, int x0, int y0, int x1, int y1) {
    double sum = 0.0;
    long count = 0;
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            for (int c = 0; c < 3; ++c) {
                std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3 + c;
                sum += std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i]));
                ++count;
            }
        }
    }
    return count ? sum / count : 0.0;
}
