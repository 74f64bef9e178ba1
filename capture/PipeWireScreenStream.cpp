#include "capture/PipeWireScreenStream.h"

#include "capture/PipeWireCameraOutput.h"
#include "capture/PipeWireNodeLookup.h"
#include "capture/ScreenPixelConverter.h"

#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

std::string describe(const PipeWireNodeLookup::Node &node) {
    std::string text = "node " + std::to_string(node.id);
    if (node.hasSerial)
        text += " (serial " + std::to_string(node.serial) + ")";
    return text;
}

// The camera node this program publishes, or any node its own process made: reading one of
// them would show the program its own output.
bool isOurOwn(const PipeWireNodeLookup::Node &node) {
    return node.name == PipeWireCameraOutput::kNodeName ||
           (node.clientPid >= 0 && node.clientPid == static_cast<long>(getpid()));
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
    const PipeWireNodeLookup::Node node = PipeWireNodeLookup::find(m_connection, nodeId);
    if (!node.found) {
        log("node " + std::to_string(nodeId) + " is not on the portal's connection");
        releaseAll();
        return -1;
    }
    if (isOurOwn(node)) {
        log(describe(node) + " \"" + node.name + "\" is one of our own; not read");
        releaseAll();
        return -1;
    }
    m_nodeText = describe(node);

    pw_thread_loop *loop = m_connection.threadLoop();
    pw_thread_loop_lock(loop);
    pw_properties *props = pw_properties_new(
        PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY, "Capture", PW_KEY_MEDIA_ROLE, "Screen",
        PW_KEY_NODE_NAME, "vantorelle-desktop-source", nullptr);
    // The session manager reads a number in target.object as a serial. A daemon too old to
    // give serials reads the id the connect call passes.
    if (node.hasSerial)
        pw_properties_set(props, PW_KEY_TARGET_OBJECT, std::to_string(node.serial).c_str());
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
    // Every layout desktops send in shared memory; no modifiers are offered, so no DMA-BUF.
    spa_pod_frame object, choice;
    spa_pod_builder_push_object(&builder, &object, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat);
    spa_pod_builder_add(&builder, SPA_FORMAT_mediaType, SPA_POD_Id(SPA_MEDIA_TYPE_video),
                        SPA_FORMAT_mediaSubtype, SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), 0);
    spa_pod_builder_prop(&builder, SPA_FORMAT_VIDEO_format, 0);
    spa_pod_builder_push_choice(&builder, &choice, SPA_CHOICE_Enum, 0);
    const std::vector<std::uint32_t> &formats = ScreenPixelConverter::formats();
    spa_pod_builder_id(&builder, formats.front()); // the default, then every alternative
    for (std::uint32_t format : formats)
        spa_pod_builder_id(&builder, format);
    spa_pod_builder_pop(&builder, &choice);
    spa_pod_builder_add(
        &builder, SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest), 0);
    const spa_pod *params[1] = {
        static_cast<const spa_pod *>(spa_pod_builder_pop(&builder, &object))};
    // Without a serial the id goes to the connect call, which the daemon passes on as the
    // node's id; with one, nothing else may compete with target.object.
    const int connected = pw_stream_connect(
        m_stream, PW_DIRECTION_INPUT, node.hasSerial ? PW_ID_ANY : nodeId,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT | PW_STREAM_FLAG_MAP_BUFFERS |
                                     PW_STREAM_FLAG_DONT_RECONNECT),
        params, 1);
    pw_thread_loop_unlock(loop);
    if (connected != 0) {
        log("cannot connect to " + m_nodeText + " (" + std::strerror(-connected) + ")");
        releaseAll();
        return -1;
    }
    m_running = true;
    log("reading " + m_nodeText + " \"" + node.name + "\"");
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
    m_bytesPerPixel = 0;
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
    m_bytesPerPixel = 0;
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (format == nullptr || spa_format_parse(format, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(format, &info) < 0 || info.size.width == 0 ||
        info.size.height == 0 || info.size.width > kMaxSide || info.size.height > kMaxSide ||
        !ScreenPixelConverter::supports(info.format))
        return;
    m_format = info.format;
    m_bytesPerPixel = ScreenPixelConverter::bytesPerPixel(m_format);
    m_width = static_cast<int>(info.size.width);
    m_height = static_cast<int>(info.size.height);
    log(m_nodeText + ": pictures of " + std::to_string(m_width) + "x" + std::to_string(m_height) +
        " " + ScreenPixelConverter::name(m_format));

    // Size and stride are the sender's: a desktop pads its rows as its buffers need, and a
    // reader that insists on tight rows leaves the link without buffers (a black feed).
    unsigned char space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod *params[4];
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int((1 << SPA_DATA_MemPtr) | (1 << SPA_DATA_MemFd))));
    // Metadata only reaches a reader that asks for it. The crop region says which part of a
    // buffer is the picture (window streams, scaled monitors); the header marks damaged
    // buffers. The cursor is taken, not drawn, so buffers are laid out as the desktop expects.
    params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    const auto cursorBytes = [](int side) {
        return static_cast<int>(sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap)) +
               side * side * 4;
    };
    params[3] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size,
        SPA_POD_CHOICE_RANGE_Int(cursorBytes(64), cursorBytes(1), cursorBytes(512))));
    pw_stream_update_params(m_stream, params, 4);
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
    copyPicture(*newest->buffer);
    pw_stream_queue_buffer(m_stream, newest);
}

void PipeWireScreenStream::copyPicture(const spa_buffer &buffer) {
    if (m_format == 0 || buffer.n_datas == 0)
        return;
    const spa_data &data = buffer.datas[0];
    const spa_chunk *chunk = data.chunk;
    // A buffer without picture (a desktop sends those when only the cursor moved) or one the
    // sender marked as damaged keeps the last picture.
    if (data.data == nullptr || chunk == nullptr || chunk->size == 0 ||
        (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED) != 0 || chunk->stride < 0)
        return;
    const auto *header = static_cast<const spa_meta_header *>(
        spa_buffer_find_meta_data(&buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header && (header->flags & SPA_META_HEADER_FLAG_CORRUPTED) != 0)
        return;

    // The part of the buffer that holds the picture, when the sender says so.
    int left = 0, top = 0, width = m_width, height = m_height;
    const auto *crop = static_cast<const spa_meta_region *>(
        spa_buffer_find_meta_data(&buffer, SPA_META_VideoCrop, sizeof(spa_meta_region)));
    if (crop && spa_meta_region_is_valid(crop) && crop->region.position.x >= 0 &&
        crop->region.position.y >= 0 && crop->region.position.x < m_width &&
        crop->region.position.y < m_height) {
        left = crop->region.position.x;
        top = crop->region.position.y;
        width = std::min<int>(static_cast<int>(crop->region.size.width), m_width - left);
        height = std::min<int>(static_cast<int>(crop->region.size.height), m_height - top);
    }

    const std::size_t pixelBytes = static_cast<std::size_t>(m_bytesPerPixel);
    const std::size_t tightRow = pixelBytes * static_cast<std::size_t>(m_width);
    const std::size_t stride =
        chunk->stride > 0 ? static_cast<std::size_t>(chunk->stride) : tightRow;
    const std::size_t offset = chunk->offset;
    const std::size_t last = stride * static_cast<std::size_t>(top + height - 1) +
                             pixelBytes * static_cast<std::size_t>(left + width);
    if (stride < tightRow || offset > data.maxsize || last > data.maxsize - offset)
        return;

    const auto *source = static_cast<const unsigned char *>(data.data) + offset;
    const std::size_t outRow = static_cast<std::size_t>(width) * 4;
    std::lock_guard<std::mutex> hold(m_lock);
    m_frame.bgrx.resize(outRow * static_cast<std::size_t>(height));
    for (int row = 0; row < height; ++row)
        ScreenPixelConverter::convertRow(
            m_format, source + stride * static_cast<std::size_t>(top + row) + pixelBytes * left,
            m_frame.bgrx.data() + outRow * static_cast<std::size_t>(row), width);
    m_frame.width = width;
    m_frame.height = height;
    ++m_frame.sequence;
}
