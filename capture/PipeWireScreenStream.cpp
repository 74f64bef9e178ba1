#include "capture/PipeWireScreenStream.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <cerrno>
#include <cstring>

namespace {

bool redFirst(std::uint32_t format) {
    return format == SPA_VIDEO_FORMAT_RGBx || format == SPA_VIDEO_FORMAT_RGBA;
}

} // namespace

PipeWireScreenStream::PipeWireScreenStream(LogHook log) : m_log(std::move(log)) {}

PipeWireScreenStream::~PipeWireScreenStream() {
    stop();
}

void PipeWireScreenStream::log(const std::string &line) const {
    if (m_log)
        m_log("screen stream: " + line);
}

int PipeWireScreenStream::start(int pipeWireFd, std::uint32_t nodeId) {
    stop();
    switch (m_connection.open("vh-pw-screen", pipeWireFd, *this)) {
    case PipeWireConnection::Opened::Yes:
        break;
    case PipeWireConnection::Opened::NoThread:
    case PipeWireConnection::Opened::NoClientSide:
        log("cannot start PipeWire's client side");
        return -1;
    case PipeWireConnection::Opened::NoDaemon:
        log(std::string("cannot reach PipeWire (") + std::strerror(errno) + ")");
        return -1;
    }
    pw_thread_loop *loop = m_connection.threadLoop();
    pw_thread_loop_lock(loop);
    const std::string target = std::to_string(nodeId);
    pw_properties *props =
        pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture",
                          PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_TARGET_OBJECT, target.c_str(),
                          PW_KEY_NODE_NAME, "vantorelle-desktop-source", nullptr);
    m_stream = m_connection.createStream("Vantorelle desktop source", props);
    if (m_stream == nullptr) {
        pw_thread_loop_unlock(loop);
        log(std::string("cannot make the stream (") + std::strerror(errno) + ")");
        releaseAll();
        return -1;
    }
    unsigned char space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_rectangle size{1920, 1080}, smallest{1, 1}, largest{kMaxSide, kMaxSide};
    spa_fraction rate{30, 1}, slowest{0, 1}, fastest{1000, 1};
    // The formats compositors send in shared memory; no modifiers are offered, so no DMA-BUF.
    const spa_pod *params[1] = {static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_CHOICE_ENUM_Id(5, SPA_VIDEO_FORMAT_BGRx, SPA_VIDEO_FORMAT_BGRx,
                               SPA_VIDEO_FORMAT_BGRA, SPA_VIDEO_FORMAT_RGBx, SPA_VIDEO_FORMAT_RGBA),
        SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)))};
    const int connected = pw_stream_connect(
        m_stream, PW_DIRECTION_INPUT, nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS),
        params, 1);
    pw_thread_loop_unlock(loop);
    if (connected != 0) {
        log(std::string("cannot connect to node ") + target + " (" + std::strerror(-connected) +
            ")");
        releaseAll();
        return -1;
    }
    m_running = true;
    log("reading node " + target);
    return 0;
}

void PipeWireScreenStream::stop() {
    releaseAll();
    m_running = false;
}

void PipeWireScreenStream::releaseAll() {
    m_connection.close();
    m_stream = nullptr;
    m_format = 0;
}

bool PipeWireScreenStream::latest(Frame &out) const {
    std::lock_guard<std::mutex> hold(m_lock);
    if (m_frame.sequence == 0)
        return false;
    if (out.sequence != m_frame.sequence) {
        out.bgrx.assign(m_frame.bgrx.begin(), m_frame.bgrx.end());
        out.width = m_frame.width;
        out.height = m_frame.height;
        out.sequence = m_frame.sequence;
    }
    return true;
}

void PipeWireScreenStream::onStateChanged(int state, const char *error) {
    if (state == PW_STREAM_STATE_ERROR || state == PW_STREAM_STATE_UNCONNECTED) {
        if (m_running.exchange(false))
            log(std::string("ended (") + (error ? error : "the source went away") + ")");
    }
}

void PipeWireScreenStream::onFormatChanged(const spa_pod *format) {
    m_format = 0;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (format == nullptr || spa_format_parse(format, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(format, &info) < 0 || info.size.width == 0 ||
        info.size.height == 0 || info.size.width > kMaxSide || info.size.height > kMaxSide)
        return;
    m_format = info.format;
    m_width = static_cast<int>(info.size.width);
    m_height = static_cast<int>(info.size.height);
    log("pictures of " + std::to_string(m_width) + "x" + std::to_string(m_height));

    unsigned char space[512];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const int stride = m_width * 4;
    const spa_pod *params[1] = {static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(stride * m_height), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(stride), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))))};
    pw_stream_update_params(m_stream, params, 1);
}

void PipeWireScreenStream::onProcess() {
    // Only the newest buffer matters; older ones waiting are given back unread.
    pw_buffer *newest = nullptr;
    while (pw_buffer *buffer = pw_stream_dequeue_buffer(m_stream)) {
        if (newest)
            pw_stream_queue_buffer(m_stream, newest);
        newest = buffer;
    }
    if (newest == nullptr)
        return;
    const spa_data &data = newest->buffer->datas[0];
    const std::size_t rowBytes = static_cast<std::size_t>(m_width) * 4;
    const std::size_t offset = data.chunk ? data.chunk->offset : 0;
    const int stride =
        data.chunk && data.chunk->stride > 0 ? data.chunk->stride : static_cast<int>(rowBytes);
    const std::size_t needed = static_cast<std::size_t>(stride) * (m_height - 1) + rowBytes;
    if (m_format != 0 && data.data != nullptr && data.chunk && data.chunk->size != 0 &&
        static_cast<std::size_t>(stride) >= rowBytes && offset + needed <= data.maxsize) {
        const auto *source = static_cast<const unsigned char *>(data.data) + offset;
        std::lock_guard<std::mutex> hold(m_lock);
        m_frame.bgrx.resize(rowBytes * m_height);
        for (int row = 0; row < m_height; ++row) {
            const unsigned char *in = source + static_cast<std::size_t>(row) * stride;
            unsigned char *out = m_frame.bgrx.data() + row * rowBytes;
            if (!redFirst(m_format)) {
                std::memcpy(out, in, rowBytes);
                continue;
            }
            for (int x = 0; x < m_width; ++x, in += 4, out += 4) {
                out[0] = in[2];
                out[1] = in[1];
                out[2] = in[0];
                out[3] = in[3];
            }
        }
        m_frame.width = m_width;
        m_frame.height = m_height;
        ++m_frame.sequence;
    }
    pw_stream_queue_buffer(m_stream, newest);
}
