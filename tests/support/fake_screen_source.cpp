// A stand-in for the PipeWire node a desktop's screen-cast back end makes: a Video/Source that
// drives its own graph and sends a known picture the way GNOME, KDE and wlroots send theirs over
// shared memory, in one pixel layout of theirs, with rows padded past the picture, the picture
// inside a larger buffer behind a crop region (SPA_META_VideoCrop), a cursor in the metadata
// (SPA_META_Cursor) and, between pictures, buffers that carry only a cursor move.
//
//   fake_screen_source --picture RGB --width W --height H --report FILE [--format BGRx]
//       [--stride-pad BYTES] [--crop-margin L,T,R,B] [--cursor] [--id-from-serial-of NAME]
//   fake_screen_source --churn N
//
// The picture file holds W x H pixels of red, green, blue, rows top-down. The report file gets
// "<node id> <node serial>" once the node exists.
//
// Node ids are indexes the daemon reuses, serials never are; on a desktop that ran for a while
// the two differ, and the id of one node is often the serial of another. --churn makes and
// ends N objects so the serials of later objects run ahead of their ids; --id-from-serial-of
// gives this node the id that equals the serial of the named node (ids are handed out lowest
// free first, the last freed first), as on a real desktop where a portal's node id was the
// serial of our own camera.
#include <pipewire/extensions/metadata.h>
#include <pipewire/pipewire.h>
#include <spa/buffer/meta.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// How this stand-in writes one layout: byte offsets of red, green and blue (8 bits), or their
// bit shifts in a little-endian 32-bit word (10 bits). An alpha channel is opaque.
struct Layout {
    const char *name;
    std::uint32_t format;
    int bytes;
    bool tenBits;
    int red, green, blue;
    int alpha; // byte offset (8 bits) or shift (10 bits) of alpha; -1 for padding or none
};

const Layout kLayouts[] = {
    {"BGRx", SPA_VIDEO_FORMAT_BGRx, 4, false, 2, 1, 0, -1},
    {"BGRA", SPA_VIDEO_FORMAT_BGRA, 4, false, 2, 1, 0, 3},
    {"RGBx", SPA_VIDEO_FORMAT_RGBx, 4, false, 0, 1, 2, -1},
    {"RGBA", SPA_VIDEO_FORMAT_RGBA, 4, false, 0, 1, 2, 3},
    {"xRGB", SPA_VIDEO_FORMAT_xRGB, 4, false, 1, 2, 3, -1},
    {"ARGB", SPA_VIDEO_FORMAT_ARGB, 4, false, 1, 2, 3, 0},
    {"xBGR", SPA_VIDEO_FORMAT_xBGR, 4, false, 3, 2, 1, -1},
    {"ABGR", SPA_VIDEO_FORMAT_ABGR, 4, false, 3, 2, 1, 0},
    {"RGB", SPA_VIDEO_FORMAT_RGB, 3, false, 0, 1, 2, -1},
    {"BGR", SPA_VIDEO_FORMAT_BGR, 3, false, 2, 1, 0, -1},
    {"xRGB_210LE", SPA_VIDEO_FORMAT_xRGB_210LE, 4, true, 20, 10, 0, -1},
    {"ARGB_210LE", SPA_VIDEO_FORMAT_ARGB_210LE, 4, true, 20, 10, 0, 30},
    {"xBGR_210LE", SPA_VIDEO_FORMAT_xBGR_210LE, 4, true, 0, 10, 20, -1},
    {"ABGR_210LE", SPA_VIDEO_FORMAT_ABGR_210LE, 4, true, 0, 10, 20, 30},
    {"RGBx_102LE", SPA_VIDEO_FORMAT_RGBx_102LE, 4, true, 22, 12, 2, -1},
    {"RGBA_102LE", SPA_VIDEO_FORMAT_RGBA_102LE, 4, true, 22, 12, 2, 0},
    {"BGRx_102LE", SPA_VIDEO_FORMAT_BGRx_102LE, 4, true, 2, 12, 22, -1},
    {"BGRA_102LE", SPA_VIDEO_FORMAT_BGRA_102LE, 4, true, 2, 12, 22, 0},
};

void writePixel(const Layout &layout, unsigned char *out, int r, int g, int b) {
    if (!layout.tenBits) {
        if (layout.bytes == 4)
            out[0] = out[1] = out[2] = out[3] = 0x00; // padding as compositors leave it
        out[layout.red] = static_cast<unsigned char>(r);
        out[layout.green] = static_cast<unsigned char>(g);
        out[layout.blue] = static_cast<unsigned char>(b);
        if (layout.alpha >= 0)
            out[layout.alpha] = 0xff;
        return;
    }
    // Eight bits widened to ten as a renderer does: the top bits repeat below.
    auto wide = [](int v) { return std::uint32_t(v) << 2 | std::uint32_t(v) >> 6; };
    std::uint32_t word = wide(r) << layout.red | wide(g) << layout.green | wide(b) << layout.blue;
    if (layout.alpha >= 0)
        word |= 3u << layout.alpha;
    for (int i = 0; i < 4; ++i)
        out[i] = static_cast<unsigned char>(word >> (8 * i));
}

constexpr int kCursorSide = 16;
constexpr std::size_t kCursorMetaSize =
    sizeof(spa_meta_cursor) + sizeof(spa_meta_bitmap) + kCursorSide * kCursorSide * 4;

struct Global {
    std::string type;
    std::uint64_t serial = 0;
    std::string name;
};

struct Source {
    pw_main_loop *loop = nullptr;
    pw_core *core = nullptr;
    pw_registry *registry = nullptr;
    pw_stream *stream = nullptr;
    spa_source *timer = nullptr;
    spa_hook coreHook{}, registryHook{}, streamHook{};
    int syncSequence = -1;
    std::map<std::uint32_t, Global> globals;

    const Layout *layout = &kLayouts[0];
    int width = 0, height = 0;                    // the picture
    int left = 0, top = 0, right = 0, bottom = 0; // margins around it inside the buffer
    int stridePad = 0;
    bool cursor = false;
    bool streaming = false;
    std::vector<unsigned char> image; // the whole buffer as sent, rows padded
    std::uint64_t frames = 0;
    std::string report;
    bool reported = false;
    std::uint64_t wantedId = 0; // the serial whose number this node's id should be; 0: any

    int bufferWidth() const { return width + left + right; }
    int bufferHeight() const { return height + top + bottom; }
    int stride() const { return bufferWidth() * layout->bytes + stridePad; }
};

void quitOnSignal(void *data, int) {
    pw_main_loop_quit(static_cast<Source *>(data)->loop);
}

void onDone(void *data, std::uint32_t id, int sequence) {
    auto &source = *static_cast<Source *>(data);
    if (id == PW_ID_CORE && sequence == source.syncSequence)
        pw_main_loop_quit(source.loop);
}

void onCoreError(void *data, std::uint32_t id, int, int result, const char *message) {
    std::fprintf(stderr, "core error on %u: %s (%s)\n", id, message, std::strerror(-result));
    if (id == PW_ID_CORE)
        pw_main_loop_quit(static_cast<Source *>(data)->loop);
}

void roundTrip(Source &source) {
    source.syncSequence = pw_core_sync(source.core, PW_ID_CORE, 0);
    pw_main_loop_run(source.loop);
}

void writeReport(Source &source) {
    if (source.reported || source.stream == nullptr || source.report.empty())
        return;
    const std::uint32_t id = pw_stream_get_node_id(source.stream);
    const auto global = source.globals.find(id);
    if (id == SPA_ID_INVALID || global == source.globals.end())
        return;
    const std::string temporary = source.report + ".part";
    std::ofstream(temporary) << id << " " << global->second.serial << " " << source.wantedId
                             << "\n";
    std::rename(temporary.c_str(), source.report.c_str());
    source.reported = true;
}

void onGlobal(void *data, std::uint32_t id, std::uint32_t, const char *type, std::uint32_t,
              const spa_dict *props) {
    auto &source = *static_cast<Source *>(data);
    Global global;
    global.type = type;
    if (const char *serial = props ? spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL) : nullptr)
        global.serial = std::strtoull(serial, nullptr, 10);
    if (const char *name = props ? spa_dict_lookup(props, PW_KEY_NODE_NAME) : nullptr)
        global.name = name;
    source.globals[id] = global;
    writeReport(source);
}

void onGlobalRemove(void *data, std::uint32_t id) {
    static_cast<Source *>(data)->globals.erase(id);
}

// The session manager binds every new object; one that ends while it is being bound leaves
// WirePlumber 0.4 without its linking policy for the rest of the session. Objects made here
// live long enough to be bound first.
void letSessionManagerBind(Source &source) {
    roundTrip(source);
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    roundTrip(source);
}

// The first free id is where the daemon puts the next object: fill the free ids below the
// wanted one with objects that stay, and free the wanted one last.
bool freeIdForNextObject(Source &source, std::uint32_t wanted) {
    if (source.globals.count(wanted) != 0) {
        std::fprintf(stderr, "id %u is in use\n", wanted);
        return false;
    }
    for (int i = 0; i < 1000; ++i) {
        pw_properties *props = pw_properties_new(
            PW_KEY_METADATA_NAME, ("stand-in-filler-" + std::to_string(i)).c_str(), nullptr);
        auto *filler = static_cast<pw_proxy *>(
            pw_core_create_object(source.core, "metadata", PW_TYPE_INTERFACE_Metadata,
                                  PW_VERSION_METADATA, &props->dict, 0));
        pw_properties_free(props);
        letSessionManagerBind(source);
        const std::uint32_t id = pw_proxy_get_bound_id(filler);
        if (id == wanted) {
            pw_proxy_destroy(filler);
            roundTrip(source);
            return true;
        }
        if (id == SPA_ID_INVALID || id > wanted) {
            std::fprintf(stderr, "filler got id %u, past %u\n", id, wanted);
            pw_proxy_destroy(filler);
            return false;
        }
        // Kept: the filler holds its id for as long as the stand-in runs.
    }
    return false;
}

void churn(Source &source, int count) {
    for (int i = 0; i < count; ++i) {
        pw_properties *props = pw_properties_new(PW_KEY_METADATA_NAME, "stand-in-churn", nullptr);
        auto *object = static_cast<pw_proxy *>(
            pw_core_create_object(source.core, "metadata", PW_TYPE_INTERFACE_Metadata,
                                  PW_VERSION_METADATA, &props->dict, 0));
        pw_properties_free(props);
        letSessionManagerBind(source);
        pw_proxy_destroy(object);
        roundTrip(source);
    }
}

void fillImage(Source &source, const std::vector<unsigned char> &rgb) {
    const Layout &layout = *source.layout;
    source.image.assign(static_cast<std::size_t>(source.stride()) * source.bufferHeight(), 0xab);
    for (int y = 0; y < source.bufferHeight(); ++y)
        for (int x = 0; x < source.bufferWidth(); ++x) {
            unsigned char *out = &source.image[static_cast<std::size_t>(y) * source.stride() +
                                               static_cast<std::size_t>(x) * layout.bytes];
            const int px = x - source.left, py = y - source.top;
            if (px < 0 || py < 0 || px >= source.width || py >= source.height) {
                writePixel(layout, out, 255, 0, 255); // outside the crop: never to be seen
                continue;
            }
            const unsigned char *in = &rgb[(static_cast<std::size_t>(py) * source.width + px) * 3];
            writePixel(layout, out, in[0], in[1], in[2]);
        }
}

void onStateChanged(void *data, pw_stream_state, pw_stream_state state, const char *error) {
    auto &source = *static_cast<Source *>(data);
    if (state == PW_STREAM_STATE_ERROR)
        std::fprintf(stderr, "stream error: %s\n", error ? error : "");
    source.streaming = state == PW_STREAM_STATE_STREAMING;
    if (state >= PW_STREAM_STATE_PAUSED)
        writeReport(source);
}

void onParamChanged(void *data, std::uint32_t id, const spa_pod *param) {
    auto &source = *static_cast<Source *>(data);
    if (id != SPA_PARAM_Format || param == nullptr)
        return;
    unsigned char space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    const int size = source.stride() * source.bufferHeight();
    const spa_pod *params[4];
    // As the desktops do: their stride, their buffers in memfd.
    params[0] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamBuffers, SPA_PARAM_Buffers, SPA_PARAM_BUFFERS_buffers,
        SPA_POD_CHOICE_RANGE_Int(8, 2, 16), SPA_PARAM_BUFFERS_blocks, SPA_POD_Int(1),
        SPA_PARAM_BUFFERS_size, SPA_POD_Int(size), SPA_PARAM_BUFFERS_stride,
        SPA_POD_Int(source.stride()), SPA_PARAM_BUFFERS_dataType,
        SPA_POD_CHOICE_FLAGS_Int(1 << SPA_DATA_MemFd)));
    params[1] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Header), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_header))));
    params[2] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_VideoCrop), SPA_PARAM_META_size, SPA_POD_Int(sizeof(spa_meta_region))));
    params[3] = static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_ParamMeta, SPA_PARAM_Meta, SPA_PARAM_META_type,
        SPA_POD_Id(SPA_META_Cursor), SPA_PARAM_META_size, SPA_POD_Int(int(kCursorMetaSize))));
    pw_stream_update_params(source.stream, params, 4);
}

void writeCursor(Source &source, spa_buffer *buffer) {
    auto *cursor = static_cast<spa_meta_cursor *>(
        spa_buffer_find_meta_data(buffer, SPA_META_Cursor, kCursorMetaSize));
    if (cursor == nullptr)
        return;
    cursor->id = 1;
    cursor->flags = 0;
    cursor->position.x = 20 + static_cast<int>(source.frames % 50);
    cursor->position.y = 20;
    cursor->hotspot.x = cursor->hotspot.y = 1;
    cursor->bitmap_offset = sizeof(spa_meta_cursor);
    auto *bitmap = SPA_PTROFF(cursor, cursor->bitmap_offset, spa_meta_bitmap);
    bitmap->format = SPA_VIDEO_FORMAT_ARGB;
    bitmap->size.width = bitmap->size.height = kCursorSide;
    bitmap->stride = kCursorSide * 4;
    bitmap->offset = sizeof(spa_meta_bitmap);
    std::memset(SPA_PTROFF(bitmap, bitmap->offset, void), 0xff, kCursorSide * kCursorSide * 4);
}

void onProcess(void *data) {
    auto &source = *static_cast<Source *>(data);
    pw_buffer *buffer = pw_stream_dequeue_buffer(source.stream);
    if (buffer == nullptr)
        return;
    spa_buffer *spa = buffer->buffer;
    spa_data &plane = spa->datas[0];
    ++source.frames;
    if (auto *header = static_cast<spa_meta_header *>(
            spa_buffer_find_meta_data(spa, SPA_META_Header, sizeof(spa_meta_header)))) {
        header->flags = 0;
        header->seq = source.frames;
        header->pts = static_cast<std::int64_t>(source.frames) * 33 * SPA_NSEC_PER_MSEC;
        header->dts_offset = 0;
    }
    if (auto *crop = static_cast<spa_meta_region *>(
            spa_buffer_find_meta_data(spa, SPA_META_VideoCrop, sizeof(spa_meta_region)))) {
        crop->region.position.x = source.left;
        crop->region.position.y = source.top;
        crop->region.size.width = static_cast<std::uint32_t>(source.width);
        crop->region.size.height = static_cast<std::uint32_t>(source.height);
    }
    if (source.cursor)
        writeCursor(source, spa);
    if (source.frames == 1) // what the reader took, for a failing test's output
        std::fprintf(stderr, "metadata in the buffers:%s%s%s\n",
                     spa_buffer_find_meta(spa, SPA_META_Header) ? " header" : "",
                     spa_buffer_find_meta(spa, SPA_META_VideoCrop) ? " crop" : "",
                     spa_buffer_find_meta(spa, SPA_META_Cursor) ? " cursor" : "");
    // Every other buffer only moves the cursor: no picture in it, as GNOME sends them.
    const bool cursorOnly = source.cursor && source.frames % 2 == 0;
    if (cursorOnly || plane.data == nullptr || plane.maxsize < source.image.size()) {
        plane.chunk->size = 0;
    } else {
        std::memcpy(plane.data, source.image.data(), source.image.size());
        plane.chunk->offset = 0;
        plane.chunk->stride = source.stride();
        plane.chunk->size = static_cast<std::uint32_t>(source.image.size());
    }
    pw_stream_queue_buffer(source.stream, buffer);
}

void onTimer(void *data, std::uint64_t) {
    auto &source = *static_cast<Source *>(data);
    if (source.streaming)
        pw_stream_trigger_process(source.stream);
}

bool readFile(const std::string &path, std::vector<unsigned char> &bytes) {
    std::ifstream in(path, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return static_cast<bool>(in) || in.eof();
}

int usage() {
    std::fprintf(stderr, "usage: fake_screen_source --picture RGB --width W --height H --report "
                         "FILE [--format NAME] [--stride-pad N] [--crop-margin L,T,R,B] "
                         "[--cursor] [--id-from-serial-of NAME] | --churn N\n");
    return 2;
}

} // namespace

int main(int argc, char **argv) {
    Source source;
    std::string picture, idFromSerialOf;
    int churnCount = -1;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const char *value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (arg == "--cursor") {
            source.cursor = true;
            continue;
        }
        if (value == nullptr)
            return usage();
        ++i;
        if (arg == "--picture")
            picture = value;
        else if (arg == "--width")
            source.width = std::atoi(value);
        else if (arg == "--height")
            source.height = std::atoi(value);
        else if (arg == "--report")
            source.report = value;
        else if (arg == "--stride-pad")
            source.stridePad = std::atoi(value);
        else if (arg == "--crop-margin")
            std::sscanf(value, "%d,%d,%d,%d", &source.left, &source.top, &source.right,
                        &source.bottom);
        else if (arg == "--id-from-serial-of")
            idFromSerialOf = value;
        else if (arg == "--churn")
            churnCount = std::atoi(value);
        else if (arg == "--format") {
            source.layout = nullptr;
            for (const Layout &layout : kLayouts)
                if (std::strcmp(layout.name, value) == 0)
                    source.layout = &layout;
            if (source.layout == nullptr) {
                std::fprintf(stderr, "unknown format %s\n", value);
                return 2;
            }
        } else
            return usage();
    }

    pw_init(&argc, &argv);
    source.loop = pw_main_loop_new(nullptr);
    pw_context *context = pw_context_new(pw_main_loop_get_loop(source.loop), nullptr, 0);
    source.core = pw_context_connect(context, nullptr, 0);
    if (source.core == nullptr) {
        std::perror("cannot reach PipeWire");
        return 1;
    }
    pw_loop *loop = pw_main_loop_get_loop(source.loop);
    pw_loop_add_signal(loop, SIGTERM, quitOnSignal, &source);
    pw_loop_add_signal(loop, SIGINT, quitOnSignal, &source);
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = onDone;
    coreEvents.error = onCoreError;
    pw_core_add_listener(source.core, &source.coreHook, &coreEvents, &source);
    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = onGlobal;
    registryEvents.global_remove = onGlobalRemove;
    source.registry = pw_core_get_registry(source.core, PW_VERSION_REGISTRY, 0);
    pw_registry_add_listener(source.registry, &source.registryHook, &registryEvents, &source);
    roundTrip(source);

    if (churnCount >= 0) {
        churn(source, churnCount);
        return 0;
    }
    std::vector<unsigned char> rgb;
    if (source.width <= 0 || source.height <= 0 || source.report.empty() ||
        !readFile(picture, rgb) || rgb.size() != std::size_t(source.width) * source.height * 3)
        return usage();
    fillImage(source, rgb);

    if (!idFromSerialOf.empty()) {
        std::uint64_t serial = 0;
        for (const auto &[id, global] : source.globals)
            if (global.type == PW_TYPE_INTERFACE_Node && global.name == idFromSerialOf)
                serial = global.serial;
        if (serial == 0 || !freeIdForNextObject(source, static_cast<std::uint32_t>(serial))) {
            std::fprintf(stderr, "cannot take the id %llu of the serial of \"%s\"\n",
                         static_cast<unsigned long long>(serial), idFromSerialOf.c_str());
            return 3;
        }
        source.wantedId = serial;
    }

    pw_properties *props =
        pw_properties_new(PW_KEY_MEDIA_CLASS, "Video/Source", PW_KEY_MEDIA_TYPE, "Video",
                          PW_KEY_MEDIA_ROLE, "Screen", PW_KEY_NODE_NAME, "stand-in-screen-cast",
                          PW_KEY_NODE_DESCRIPTION, "Stand-in screen cast", nullptr);
    source.stream = pw_stream_new(source.core, "stand-in screen cast", props);
    pw_stream_events streamEvents{};
    streamEvents.version = PW_VERSION_STREAM_EVENTS;
    streamEvents.state_changed = onStateChanged;
    streamEvents.param_changed = onParamChanged;
    streamEvents.process = onProcess;
    pw_stream_add_listener(source.stream, &source.streamHook, &streamEvents, &source);

    unsigned char space[1024];
    spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
    spa_rectangle size{static_cast<std::uint32_t>(source.bufferWidth()),
                       static_cast<std::uint32_t>(source.bufferHeight())};
    spa_fraction variable{0, 1}, fastest{30, 1}, slowest{1, 1};
    // One fixed layout and size, a variable rate with a ceiling: what a compositor offers.
    const spa_pod *params[1] = {static_cast<const spa_pod *>(spa_pod_builder_add_object(
        &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
        SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
        SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format,
        SPA_POD_Id(source.layout->format), SPA_FORMAT_VIDEO_size, SPA_POD_Rectangle(&size),
        SPA_FORMAT_VIDEO_framerate, SPA_POD_Fraction(&variable), SPA_FORMAT_VIDEO_maxFramerate,
        SPA_POD_CHOICE_RANGE_Fraction(&fastest, &slowest, &fastest)))};
    pw_stream_connect(
        source.stream, PW_DIRECTION_OUTPUT, PW_ID_ANY,
        static_cast<pw_stream_flags>(PW_STREAM_FLAG_DRIVER | PW_STREAM_FLAG_MAP_BUFFERS), params,
        1);
    source.timer = pw_loop_add_timer(loop, onTimer, &source);
    timespec tick{0, 33 * 1000 * 1000};
    pw_loop_update_timer(loop, source.timer, &tick, &tick, false);

    pw_main_loop_run(source.loop);
    pw_stream_destroy(source.stream);
    pw_core_disconnect(source.core);
    pw_context_destroy(context);
    pw_main_loop_destroy(source.loop);
    return 0;
}
