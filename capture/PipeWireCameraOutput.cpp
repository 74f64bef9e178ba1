/*
 * Paces pictures into a PipeWire stream, one per slot. publish() leaves a frame in the hand-off,
 * whose wake-up runs onNewFrame() on the PipeWire thread; pace() then decides when to trigger the
 * stream, and onProcess() converts the newest picture and queues it. The stream callbacks set the
 * format and the streaming flag that pace() waits for. start() builds all this under the loop's
 * lock and opens the hand-off last; releaseAll() closes the hand-off first and then the
 * connection.
 */
#include "capture/PipeWireCameraOutput.h"

#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kStartWaitSeconds = 3;
// At 20 frames a second a slot lasts 50 ms, which puts the repeat point 40 ms into it.
constexpr auto kFramePeriod =
    std::chrono::nanoseconds(SPA_NSEC_PER_SEC) / PipeWireCameraOutput::kFrameRate;
// How far into a slot without a new frame the last picture is sent again: late, so that a new
// frame a little behind its beat still goes out in its own slot.
constexpr auto kRepeatPoint = kFramePeriod * 4 / 5;

std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

int bytesPerPixel(std::uint32_t format) {
    // Any format but YUY2 counts as 4 bytes, so the caller must have ruled out all others except
    // BGRx.
    return format == SPA_VIDEO_FORMAT_YUY2 ? 2 : 4;
}

// One format the node offers: one pixel format at one size and the node's one rate, all fixed.
const spa_pod *offer(spa_pod_builder *builder, spa_video_format format, spa_rectangle size) {
    const spa_fraction rate{PipeWireCameraOutput::kFrameRate, 1};
    return static_cast<const spa_pod *>(spa_pod_builder_add_object(
        builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
        SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size), SPA_FORMAT_VIDEO_framerate,
        SPA_POD_Fraction(&rate)));
}

// The sizes offered, the preferred one first, then the output sizes it is not.
std::vector<spa_rectangle> offeredSizes(int preferredWidth, int preferredHeight) {
    // A preferred 1280 x 720 gives two sizes, with 640 x 480 second; a preferred 800 x 600 gives
    // three. Leaving out the duplicate keeps each format from being offered twice.
    std::vector<spa_rectangle> sizes{
        {static_cast<std::uint32_t>(preferredWidth), static_cast<std::uint32_t>(preferredHeight)}};
    for (const spa_rectangle other :
         {spa_rectangle{PipeWireCameraOutput::kLargeWidth, PipeWireCameraOutput::kLargeHeight},
          spa_rectangle{PipeWireCameraOutput::kSmallWidth, PipeWireCameraOutput::kSmallHeight}})
        if (other.width != sizes[0].width || other.height != sizes[0].height)
            sizes.push_back(other);
    return sizes;
}

timespec inNanoseconds(std::chrono::nanoseconds wait) {
    // A wait of zero would disarm the timer and a negative one is invalid, so anything below 1 ms
    // becomes 1 ms. A wait of 30 ms becomes 0 s and 30000000 ns.
    const long long ns = std::max<long long>(wait.count(), SPA_NSEC_PER_MSEC);
    return timespec{static_cast<time_t>(ns / SPA_NSEC_PER_SEC),
                    static_cast<long>(ns % SPA_NSEC_PER_SEC)};
}

} // namespace

// The wake-up is signalled under the hand-off's lock: releaseAll() closes the hand-off before
// the connection takes the event down.
PipeWireCameraOutput::PipeWireCameraOutput(LogHook log)
    : m_log(std::move(log)),
      m_handOff([this] { pw_loop_signal_event(m_connection.loop(), m_newFrameEvent); }) {}

PipeWireCameraOutput::~PipeWireCameraOutput() {
    // The buffers and converters are declared after m_connection and so destroyed before it; the
    // connection has to be closed while they still exist.
    stop();
}

void PipeWireCameraOutput::log(const std::string &line) const {
    if (m_log)
        m_log("PipeWire camera: " + line);
}

void PipeWireCameraOutput::setPreferredSize(int width, int height) {
    // A size out of range is ignored and the earlier one stays.
    if (width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide) {
        m_preferredWidth = width;
        m_preferredHeight = height;
    }
}

std::string PipeWireCameraOutput::describe() const {
    const std::uint32_t id = m_nodeId.load();
    // Both are checked because the id is known before start() finishes and remains after the
    // daemon went away.
    return m_running.load() && id != 0 ? "PipeWire node " + std::to_string(id) : std::string();
}

std::string PipeWireCameraOutput::negotiatedFormat() const {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_formatText;
}

int PipeWireCameraOutput::start() {
    if (m_running.load())
        return 0;
    stop(); // a node whose daemon went away is taken down here
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_formatText.clear();
    }
    // The PipeWire thread's fields can be reset without a lock here, because stop() has closed the
    // old connection and the new one is not open yet.
    m_streaming = m_failed = false;
    m_format = 0;
    m_converted.clear();
    m_workingWidth = m_workingHeight = 0;

    switch (m_connection.open("vh-pw-camera", -1, *this)) {
    case PipeWireConnection::Opened::Yes:
        break;
    case PipeWireConnection::Opened::NoThread:
        log(std::string("cannot make its thread (") + std::strerror(errno) + ")");
        return -1;
    case PipeWireConnection::Opened::NoClientSide:
        log("cannot start PipeWire's client side");
        return -1;
    case PipeWireConnection::Opened::NoDaemon:
        log(std::string("no PipeWire daemon in this session (") + std::strerror(errno) +
            "); the picture goes to the other outputs only");
        return -1;
    }

    pw_thread_loop *loop = m_connection.threadLoop();
    // While this lock is held no callback runs on the loop's thread, so m_stream, the event and
    // the timer are set before a callback can use them.
    pw_thread_loop_lock(loop);
    pw_properties *props = pw_properties_new(
        PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
        "Capture", PW_KEY_MEDIA_ROLE, "Camera", PW_KEY_NODE_NAME, kNodeName,
        PW_KEY_NODE_DESCRIPTION, kNodeName, PW_KEY_NODE_NICK, kNodeName, nullptr);
    m_stream = m_connection.createStream(kNodeName, props);
    if (m_stream == nullptr) {
        // The lock is released before releaseAll(), as a thread loop must not be stopped by a
        // thread that holds its lock.
        pw_thread_loop_unlock(loop);
        log(std::string("cannot make the node (") + std::strerror(errno) + ")");
        releaseAll();
        return -1;
    }

    // YUY2 first: browsers read it (not BGRx); GStreamer and OBS take either. In each, the
    // output size first.
    unsigned char space[2048];
    // The pods are built inside `space` and params only points to them, so both must last until
    // pw_stream_connect() returns. There are at most six: two formats at up to three sizes.
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    std::vector<const spa_pod *> params;
    for (const spa_video_format format : {SPA_VIDEO_FORMAT_YUY2, SPA_VIDEO_FORMAT_BGRx})
        for (const spa_rectangle &size : offeredSizes(m_preferredWidth, m_preferredHeight))
            params.push_back(offer(&builder, format, size));
    // The driver flag lets pace() start each cycle with pw_stream_trigger_process(). The mapping
    // flag gives onProcess() a plain pointer to copy into.
    const int connected = pw_stream_connect(
        m_stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS),
        params.data(), static_cast<std::uint32_t>(params.size()));
    m_newFrameEvent = m_connection.addEvent([this] { onNewFrame(); });
    m_timer = m_connection.addTimer([this] { onTimer(); });

    // The node id is known once the daemon made the node; the wait is bounded.
    while (connected == 0 && !m_failed && m_nodeId.load() == 0) {
        // Waiting releases the loop's lock, which lets onStateChanged() and onCoreError() run;
        // both signal the loop, and the conditions are then checked again.
        if (pw_thread_loop_timed_wait(loop, kStartWaitSeconds) != 0)
            break;
    }
    const bool made = connected == 0 && !m_failed && m_nodeId.load() != 0;
    pw_thread_loop_unlock(loop);
    if (!made) {
        log("the PipeWire daemon did not make the node");
        releaseAll();
        return -1;
    }
    log("node " + std::to_string(m_nodeId.load()) + " \"" + kNodeName + "\" offers " +
        sizeText(m_preferredWidth, m_preferredHeight));
    // Opened only now because put() signals m_newFrameEvent, which must exist by then. The room
    // kept is 1280 * 720 * 3 = 2764800 bytes.
    m_handOff.open(kLargeWidth * kLargeHeight * 3);
    m_running = true;
    return 0;
}

void PipeWireCameraOutput::stop() {
    releaseAll();
    m_running = false;
    // Cleared after releaseAll(), since a state change may store an id for as long as the
    // connection is open.
    m_nodeId = 0;
    std::lock_guard<std::mutex> hold(m_lock);
    m_formatText.clear();
}

void PipeWireCameraOutput::releaseAll() {
    m_handOff.close();
    m_connection.close();
    // These pointers are only forgotten here; what they pointed to was made by the connection.
    m_stream = nullptr;
    m_newFrameEvent = m_timer = nullptr;
    m_streaming = false;
}

int PipeWireCameraOutput::publish(const unsigned char *bgrBottomUp, int width, int height) {
    if (!m_running.load())
        return -1;
    return m_handOff.put(bgrBottomUp, width, height);
}

void PipeWireCameraOutput::onStateChanged(int state, const char *error) {
    // The error state ranks below paused, so the rest of the method still runs: it clears
    // m_streaming and signals start(), which sees m_failed and gives up.
    if (state == PW_STREAM_STATE_ERROR) {
        m_failed = true;
        m_running = false;
        log(std::string("the node failed (") + (error ? error : "no reason given") + ")");
    }
    if (state >= PW_STREAM_STATE_PAUSED && m_nodeId.load() == 0)
        m_nodeId = pw_stream_get_node_id(m_stream);
    m_streaming = state == PW_STREAM_STATE_STREAMING;
    if (m_streaming) {
        // A reader that just joined gets the last picture at once; its slots start now.
        m_slotStart = Clock::now();
        m_sentInSlot = false;
        // Set even though no frame came, so that pace() need not wait for the repeat point;
        // refreshConverted() then uses the last picture it holds.
        m_newFrame = true;
        pace();
    }
    pw_thread_loop_signal(m_connection.threadLoop(), false);
}

void PipeWireCameraOutput::onCoreError(std::uint32_t id, int result, const char *message) {
    // Only errors of the core end the run here; a failure of the stream arrives through
    // onStateChanged().
    if (id != PW_ID_CORE)
        return;
    m_failed = true;
    // The exchange lets one call per run log the loss. During start() the flag is still false, so
    // start() reports the failure itself.
    if (m_running.exchange(false))
        log(std::string(result == -EPIPE ? "the PipeWire daemon went away"
                                         : "PipeWire reported an error") +
            " (" + (message ? message : "") + "); no more frames go to it");
    pw_thread_loop_signal(m_connection.threadLoop(), false);
}

void PipeWireCameraOutput::onFormatChanged(const spa_pod *format) {
    // Cleared before the checks: with a refused format, pace() sends nothing, and a picture
    // converted for the old format is never sent as the new one.
    m_format = 0;
    m_converted.clear();
    std::uint32_t mediaType = 0, mediaSubtype = 0;
    spa_video_info_raw info{};
    if (format == nullptr || spa_format_parse(format, &mediaType, &mediaSubtype) < 0 ||
        mediaType != SPA_MEDIA_TYPE_video || mediaSubtype != SPA_MEDIA_SUBTYPE_raw ||
        spa_format_video_raw_parse(format, &info) < 0)
        return;
    if (info.format != SPA_VIDEO_FORMAT_YUY2 && info.format != SPA_VIDEO_FORMAT_BGRx)
        return;
    // YUY2 stores pixels in pairs that share their colour, hence the even width.
    if (info.size.width == 0 || info.size.height == 0 || info.size.width > kMaxSide ||
        info.size.height > kMaxSide || info.size.width % 2 != 0)
        return;
    m_format = info.format;
    m_width = static_cast<int>(info.size.width);
    m_height = static_cast<int>(info.size.height);
    // For 1280 x 720, YUY2 has a stride of 2560 and frames of 1843200 bytes, BGRx 5120 and
    // 3686400.
    m_stride = m_width * bytesPerPixel(m_format);
    const std::string text =
        sizeText(m_width, m_height) + " " + (m_format == SPA_VIDEO_FORMAT_YUY2 ? "YUY2" : "BGRx");
    {
        std::lock_guard<std::mutex> hold(m_lock);
        m_formatText = text;
    }
    log("a reader takes " + text);

    unsigned char space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const spa_pod *params[2];
    // Asks for 4 buffers, with 2 to 8 accepted, each a single block that holds one whole picture;
    // onProcess() fills only datas[0].
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(4, 2, 8), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(m_stride * m_height), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(m_stride)));
    // Asks for room for a header in each buffer, where onProcess() puts the time and sequence
    // number.
    params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    pw_stream_update_params(m_stream, params, 2);
}

void PipeWireCameraOutput::onNewFrame() {
    m_newFrame = true;
    pace();
}

void PipeWireCameraOutput::onTimer() {
    pace();
}

// Runs on each new frame, timer tick and start of streaming, and sets the timer anew each time.
// Say a slot starts at 0 ms. A frame at 10 is sent at once, and the timer is set for 90, the next
// slot's repeat point. Another at 30 finds the slot used, so the timer moves to 50, where that
// frame goes out in its own slot. If nothing else comes, the timer then waits until 140 and the
// last picture is sent again.
void PipeWireCameraOutput::pace() {
    if (!m_streaming || m_format == 0 || m_timer == nullptr)
        return;
    const auto now = Clock::now();
    // A slot that ended without a picture (this thread woke too late on a busy machine) is
    // owed one, sent at once in the next.
    bool owed = false;
    // With a slot start of 0 and a wake-up at 120 ms, the new slot starts at 120 and a picture
    // goes out now.
    if (now - m_slotStart >= 2 * kFramePeriod) {
        // Held up for longer than a slot: the beat starts again now.
        owed = true;
        m_slotStart = now;
        m_sentInSlot = false;
    }
    // Runs at most once, as a delay of two slots or more was handled above. If the slot from 0 had
    // no picture and it is now 60 ms, the slot from 50 begins and sends at once instead of at 90.
    while (now >= m_slotStart + kFramePeriod) {
        owed = !m_sentInSlot;
        m_slotStart += kFramePeriod;
        m_sentInSlot = false;
    }
    // A new frame goes out in a free slot at once; the last picture again late in a slot that
    // got none.
    const bool havePicture = m_newFrame || m_workingWidth != 0;
    if (!m_sentInSlot && havePicture && (m_newFrame || owed || now >= m_slotStart + kRepeatPoint)) {
        m_sentInSlot = true;
        m_newFrame = false;
        pw_stream_trigger_process(m_stream);
    }
    // The next moment a picture may be due: the next slot, at its start for a frame that waits,
    // else at its repeat point; this slot's repeat point while it has had none.
    Clock::time_point next = m_slotStart + kRepeatPoint;
    if (m_sentInSlot)
        next = m_slotStart + kFramePeriod + (m_newFrame ? Clock::duration::zero() : kRepeatPoint);
    timespec wait = inNanoseconds(next - now);
    // A zero interval makes the timer fire once; the pace() call it causes sets the next time.
    timespec once{0, 0};
    pw_loop_update_timer(m_connection.loop(), m_timer, &wait, &once, false);
}

bool PipeWireCameraOutput::refreshConverted() {
    // Without a new frame m_working and its size stay as they were, which is what makes repeats
    // possible. Taking comes before the format check, so a frame is kept even when there is no
    // format to convert it to.
    const bool fresh = m_handOff.take(m_working, m_workingWidth, m_workingHeight);
    if (m_format == 0 || m_workingWidth == 0)
        return false;
    // A repeat reuses the converted picture. After a format change or a failed conversion
    // m_converted is empty, so the kept frame is converted again.
    if (!fresh && !m_converted.empty())
        return true;
    m_converted.resize(static_cast<std::size_t>(m_stride) * m_height);
    const int result = m_format == SPA_VIDEO_FORMAT_YUY2
                           ? m_yuyv.convert(m_working.data(), m_workingWidth, m_workingHeight,
                                            m_converted.data(), m_width, m_height, m_stride)
                           : m_bgrx.convert(m_working.data(), m_workingWidth, m_workingHeight,
                                            m_converted.data(), m_width, m_height, m_stride);
    // A failed conversion may leave a partial picture, which a repeat must not send.
    if (result != 0)
        m_converted.clear();
    return result == 0;
}

void PipeWireCameraOutput::onProcess() {
    // Each buffer taken here is queued again on both paths below; one kept back would be lost to
    // the stream.
    pw_buffer *buffer = pw_stream_dequeue_buffer(m_stream);
    if (buffer == nullptr)
        return;
    spa_data &data = buffer->buffer->datas[0];
    const std::size_t bytes = static_cast<std::size_t>(m_stride) * m_height;
    // refreshConverted() comes last in the test, so an unusable buffer does not use up the waiting
    // frame.
    if (data.data == nullptr || data.maxsize < bytes || !refreshConverted()) {
        // Nothing to show yet: the buffer goes back empty, which readers skip.
        data.chunk->size = 0;
        pw_stream_queue_buffer(m_stream, buffer);
        return;
    }
    std::memcpy(data.data, m_converted.data(), bytes);
    data.chunk->offset = 0;
    data.chunk->stride = m_stride;
    data.chunk->size = static_cast<std::uint32_t>(bytes);
    auto *header = static_cast<spa_meta_header *>(
        spa_buffer_find_meta_data(buffer->buffer, SPA_META_Header, sizeof(spa_meta_header)));
    if (header) {
        timespec now{};
        clock_gettime(CLOCK_MONOTONIC, &now);
        // The time in nanoseconds on the monotonic clock: 5 s and 20 ns give 5000000020.
        header->pts = static_cast<std::int64_t>(now.tv_sec) * SPA_NSEC_PER_SEC + now.tv_nsec;
        header->flags = 0;
        header->seq = m_sequence++;
        header->dts_offset = 0;
    }
    pw_stream_queue_buffer(m_stream, buffer);
}
