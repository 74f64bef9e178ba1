// The PipeWire camera against a real daemon of the test's own: GStreamer's PipeWire reader finds
// the node by its name and the bytes it reads are the frame we published; a reader that joins
// late still gets the last picture; the node offers its formats the way browsers read them (one
// fixed size and one fixed rate each) and delivers that rate; no daemon and a daemon that goes
// away cost a log line.
#include "capture/PipeWireCameraOutput.h"
#include "capture/BgrxConverter.h"
#include "capture/PipeWireConnection.h"
#include "capture/YuyvConverter.h"

#include "PipeWireSession.h"

#include <gtest/gtest.h>
#include <pipewire/pipewire.h>
#include <spa/param/video/format-utils.h>
#include <spa/pod/builder.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <mutex>
#include <set>
#include <thread>

using namespace std::chrono_literals;

namespace {

struct Lines {
    PipeWireCameraOutput::LogHook hook() {
        return [this](const std::string &line) {
            std::lock_guard<std::mutex> hold(lock);
            all.push_back(line);
        };
    }
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> hold(lock);
        return all;
    }
    std::mutex lock;
    std::vector<std::string> all;
};

// Every pixel differs from its neighbours, so a shifted, flipped or swapped picture shows.
std::vector<unsigned char> pattern(int width, int height) {
    std::vector<unsigned char> bgr(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char *p = &bgr[(static_cast<std::size_t>(y) * width + x) * 3];
            p[0] = static_cast<unsigned char>(x * 7 + y);
            p[1] = static_cast<unsigned char>(y * 3 + x / 5);
            p[2] = static_cast<unsigned char>((x ^ y) + 40);
        }
    return bgr;
}

std::vector<unsigned char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// One EnumFormat param of a node, as a PipeWire client reads it.
struct Offered {
    std::uint32_t format = 0;
    bool formatFixed = false;
    bool sizeFixed = false;
    std::uint32_t width = 0, height = 0;
    // The rate: fixed, or an enumeration of fixed rates (the first value is its default).
    bool rateFixedOrEnum = false;
    std::vector<spa_fraction> rates;
};

std::string describe(const Offered &offered) {
    std::string text = offered.format == SPA_VIDEO_FORMAT_YUY2   ? "YUY2"
                       : offered.format == SPA_VIDEO_FORMAT_BGRx ? "BGRx"
                                                                 : std::to_string(offered.format);
    text += offered.formatFixed ? "" : " (choice)";
    text += " " + std::to_string(offered.width) + "x" + std::to_string(offered.height);
    text += offered.sizeFixed ? "" : " (choice or range)";
    for (const spa_fraction &rate : offered.rates)
        text += " " + std::to_string(rate.num) + "/" + std::to_string(rate.denom);
    text += offered.rateFixedOrEnum ? "" : " (range)";
    return text;
}

// The EnumFormat params of node `nodeId`, read by a client of the test's own the way browsers
// read them (WebRTC's PipeWire camera: registry, node proxy, pw_node_enum_params).
class FormatReader {
public:
    std::vector<Offered> read(std::uint32_t nodeId) {
        pw_init(nullptr, nullptr);
        m_nodeId = nodeId;
        m_loop = pw_main_loop_new(nullptr);
        pw_context *context = pw_context_new(pw_main_loop_get_loop(m_loop), nullptr, 0);
        pw_core *core = pw_context_connect(context, nullptr, 0);
        if (core != nullptr) {
            m_core = core;
            pw_core_events coreEvents{};
            coreEvents.version = PW_VERSION_CORE_EVENTS;
            coreEvents.done = [](void *self, std::uint32_t id, int seq) {
                auto *reader = static_cast<FormatReader *>(self);
                if (id == PW_ID_CORE && seq == reader->m_pending)
                    pw_main_loop_quit(reader->m_loop);
            };
            spa_hook coreHook{};
            pw_core_add_listener(core, &coreHook, &coreEvents, this);
            pw_registry *registry = pw_core_get_registry(core, PW_VERSION_REGISTRY, 0);
            pw_registry_events registryEvents{};
            registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
            registryEvents.global = [](void *self, std::uint32_t id, std::uint32_t,
                                       const char *type, std::uint32_t, const spa_dict *) {
                auto *reader = static_cast<FormatReader *>(self);
                if (id == reader->m_nodeId && std::string(type) == PW_TYPE_INTERFACE_Node)
                    reader->m_found = true;
            };
            spa_hook registryHook{};
            pw_registry_add_listener(registry, &registryHook, &registryEvents, this);
            roundTrip();
            if (m_found) {
                auto *node = static_cast<pw_node *>(
                    pw_registry_bind(registry, nodeId, PW_TYPE_INTERFACE_Node, PW_VERSION_NODE, 0));
                pw_node_events nodeEvents{};
                nodeEvents.version = PW_VERSION_NODE_EVENTS;
                nodeEvents.param = [](void *self, int, std::uint32_t id, std::uint32_t,
                                      std::uint32_t, const spa_pod *param) {
                    if (id == SPA_PARAM_EnumFormat)
                        static_cast<FormatReader *>(self)->take(param);
                };
                spa_hook nodeHook{};
                pw_node_add_listener(node, &nodeHook, &nodeEvents, this);
                pw_node_enum_params(node, 0, SPA_PARAM_EnumFormat, 0, UINT32_MAX, nullptr);
                roundTrip();
                spa_hook_remove(&nodeHook);
                pw_proxy_destroy(reinterpret_cast<pw_proxy *>(node));
            }
            spa_hook_remove(&registryHook);
            pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
            spa_hook_remove(&coreHook);
            pw_core_disconnect(core);
        }
        pw_context_destroy(context);
        pw_main_loop_destroy(m_loop);
        return m_offered;
    }

private:
    void roundTrip() {
        m_pending = pw_core_sync(m_core, PW_ID_CORE, 0);
        pw_main_loop_run(m_loop);
    }

    void take(const spa_pod *param) {
        Offered offered;
        const spa_pod_prop *prop = nullptr;
        const auto *object = reinterpret_cast<const spa_pod_object *>(param);
        std::uint32_t count = 0, choice = 0;
        if ((prop = spa_pod_object_find_prop(object, nullptr, SPA_FORMAT_VIDEO_format))) {
            const spa_pod *value = spa_pod_get_values(&prop->value, &count, &choice);
            offered.formatFixed = choice == SPA_CHOICE_None;
            if (value->type == SPA_TYPE_Id)
                offered.format = static_cast<const std::uint32_t *>(SPA_POD_BODY_CONST(value))[0];
        }
        if ((prop = spa_pod_object_find_prop(object, nullptr, SPA_FORMAT_VIDEO_size))) {
            const spa_pod *value = spa_pod_get_values(&prop->value, &count, &choice);
            if (value->type == SPA_TYPE_Rectangle) {
                const auto *size = static_cast<const spa_rectangle *>(SPA_POD_BODY_CONST(value));
                offered.sizeFixed = choice == SPA_CHOICE_None;
                offered.width = size[0].width;
                offered.height = size[0].height;
            }
        }
        if ((prop = spa_pod_object_find_prop(object, nullptr, SPA_FORMAT_VIDEO_framerate))) {
            const spa_pod *value = spa_pod_get_values(&prop->value, &count, &choice);
            if (value->type == SPA_TYPE_Fraction) {
                const auto *rates = static_cast<const spa_fraction *>(SPA_POD_BODY_CONST(value));
                offered.rateFixedOrEnum = choice == SPA_CHOICE_None || choice == SPA_CHOICE_Enum;
                offered.rates.assign(rates, rates + count);
            }
        }
        m_offered.push_back(offered);
    }

    std::uint32_t m_nodeId = 0;
    pw_main_loop *m_loop = nullptr;
    pw_core *m_core = nullptr;
    int m_pending = -1;
    bool m_found = false;
    std::vector<Offered> m_offered;
};

// A reader of the node's frames on a PipeWire connection of the test's own: asks for `format`
// at any size and rate, as browsers do (a size range, a rate range), and notes when each frame
// with a picture comes and what its first bytes are.
class FrameReader : private PipeWireStreamListener {
public:
    ~FrameReader() override { m_connection.close(); }

    bool start(std::uint32_t nodeId, spa_video_format format) {
        if (m_connection.open("test-reader", -1, *this) != PipeWireConnection::Opened::Yes)
            return false;
        PipeWireConnection::Lock hold(m_connection);
        m_stream = m_connection.createStream(
            "test-reader", pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                             "Capture", PW_KEY_MEDIA_ROLE, "Camera", nullptr));
        if (m_stream == nullptr)
            return false;
        unsigned char space[1024];
        spa_pod_builder builder = SPA_POD_BUILDER_INIT(space, sizeof space);
        spa_rectangle size{640, 480}, smallest{1, 1}, largest{4096, 4096};
        spa_fraction rate{30, 1}, slowest{0, 1}, fastest{1000, 1};
        const spa_pod *params[1] = {static_cast<const spa_pod *>(spa_pod_builder_add_object(
            &builder, SPA_TYPE_OBJECT_Format, SPA_PARAM_EnumFormat, SPA_FORMAT_mediaType,
            SPA_POD_Id(SPA_MEDIA_TYPE_video), SPA_FORMAT_mediaSubtype,
            SPA_POD_Id(SPA_MEDIA_SUBTYPE_raw), SPA_FORMAT_VIDEO_format, SPA_POD_Id(format),
            SPA_FORMAT_VIDEO_size, SPA_POD_CHOICE_RANGE_Rectangle(&size, &smallest, &largest),
            SPA_FORMAT_VIDEO_framerate, SPA_POD_CHOICE_RANGE_Fraction(&rate, &slowest, &fastest)))};
        return pw_stream_connect(m_stream, PW_DIRECTION_INPUT, nodeId,
                                 static_cast<pw_stream_flags>(PW_STREAM_FLAG_AUTOCONNECT |
                                                              PW_STREAM_FLAG_MAP_BUFFERS),
                                 params, 1) == 0;
    }

    // The times frames with a picture came, once `count` came or `limit` passed.
    std::vector<std::chrono::steady_clock::time_point> frames(std::size_t count,
                                                              std::chrono::seconds limit) {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            {
                std::lock_guard<std::mutex> hold(m_lock);
                if (m_times.size() >= count)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        std::lock_guard<std::mutex> hold(m_lock);
        return m_times;
    }
    std::string negotiated() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_format;
    }
    std::vector<std::uint32_t> firstWords() {
        std::lock_guard<std::mutex> hold(m_lock);
        return m_firstWords;
    }

private:
    void onStateChanged(int, const char *) override {}
    void onFormatChanged(const spa_pod *format) override {
        spa_video_info_raw info{};
        std::uint32_t type = 0, subtype = 0;
        if (format == nullptr || spa_format_parse(format, &type, &subtype) < 0 ||
            spa_format_video_raw_parse(format, &info) < 0)
            return;
        std::lock_guard<std::mutex> hold(m_lock);
        m_format = std::to_string(info.size.width) + "x" + std::to_string(info.size.height) + "@" +
                   std::to_string(info.framerate.num) + "/" + std::to_string(info.framerate.denom);
    }
    void onProcess() override {
        while (pw_buffer *buffer = pw_stream_dequeue_buffer(m_stream)) {
            const spa_data &data = buffer->buffer->datas[0];
            if (data.chunk->size > 0 && data.data != nullptr) {
                std::uint32_t word = 0;
                std::memcpy(&word,
                            static_cast<const unsigned char *>(data.data) + data.chunk->offset,
                            sizeof word);
                std::lock_guard<std::mutex> hold(m_lock);
                m_times.push_back(std::chrono::steady_clock::now());
                m_firstWords.push_back(word);
            }
            pw_stream_queue_buffer(m_stream, buffer);
        }
    }

    PipeWireConnection m_connection;
    pw_stream *m_stream = nullptr;
    std::mutex m_lock;
    std::vector<std::chrono::steady_clock::time_point> m_times;
    std::vector<std::uint32_t> m_firstWords;
    std::string m_format;
};

double framesPerSecond(const std::vector<std::chrono::steady_clock::time_point> &times,
                       std::size_t from) {
    if (times.size() < from + 2)
        return 0.0;
    const std::chrono::duration<double> span = times.back() - times[from];
    return static_cast<double>(times.size() - 1 - from) / span.count();
}

class PipeWireCamera : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string missing = PipeWireSession::missingProgram();
        if (!missing.empty())
            GTEST_SKIP() << missing << " is not installed; the PipeWire camera cannot be tried";
        if (!PipeWireSession::onPath("gst-launch-1.0"))
            GTEST_SKIP() << "gst-launch-1.0 is not installed; nothing can read the node back";
        session = std::make_unique<PipeWireSession>();
        ASSERT_TRUE(session->ready()) << session->logs();
        camera = std::make_unique<PipeWireCameraOutput>(lines.hook());
    }

    void TearDown() override {
        camera.reset();
        session.reset();
    }

    // One frame read by GStreamer's PipeWire source, which picks the node by name and asks for
    // the given format and size. Empty when it read nothing.
    std::vector<unsigned char> readOneFrame(const std::string &format, int width, int height) {
        const std::string out = session->runtimeDir() + "/frame.raw";
        std::remove(out.c_str());
        const std::string command =
            "timeout 30 gst-launch-1.0 -q pipewiresrc target-object='" +
            std::string(PipeWireCameraOutput::kNodeName) +
            "' num-buffers=1 always-copy=true ! video/x-raw,format=" + format +
            ",width=" + std::to_string(width) + ",height=" + std::to_string(height) +
            " ! filesink location='" + out + "' > '" + session->runtimeDir() + "/gst.log' 2>&1";
        const int status = std::system(command.c_str());
        EXPECT_EQ(status, 0) << readText(session->runtimeDir() + "/gst.log") << session->logs();
        return readFile(out);
    }

    static std::string readText(const std::string &path) {
        const auto bytes = readFile(path);
        return std::string(bytes.begin(), bytes.end());
    }

    Lines lines;
    std::unique_ptr<PipeWireSession> session;
    std::unique_ptr<PipeWireCameraOutput> camera;
};

TEST_F(PipeWireCamera, ReaderGetsThePublishedFrameByteForByteInEachFormat) {
    struct Case {
        const char *format;
        int frameWidth, frameHeight, readerWidth, readerHeight;
    };
    // YUY2 is what browsers read; BGRx what GStreamer and OBS prefer; a reader size other than
    // the frames' is a reader that chose the other output size. Together: every format the
    // node offers, first and not first.
    const Case cases[] = {{"BGRx", 640, 480, 640, 480},   {"YUY2", 1280, 720, 1280, 720},
                          {"BGRx", 640, 480, 1280, 720},  {"YUY2", 1280, 720, 640, 480},
                          {"BGRx", 1280, 720, 1280, 720}, {"YUY2", 640, 480, 1280, 720}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.format) + " " + std::to_string(c.readerWidth));
        camera->setPreferredSize(c.frameWidth, c.frameHeight);
        ASSERT_EQ(camera->start(), 0) << session->logs();
        EXPECT_NE(camera->nodeId(), 0u);
        EXPECT_EQ(camera->describe(), "PipeWire node " + std::to_string(camera->nodeId()));
        // Published before any reader exists: the reader that joins gets it all the same.
        const auto frame = pattern(c.frameWidth, c.frameHeight);
        ASSERT_EQ(camera->publish(frame.data(), c.frameWidth, c.frameHeight), 0);

        const auto read = readOneFrame(c.format, c.readerWidth, c.readerHeight);
        const bool yuy2 = std::string(c.format) == "YUY2";
        const int stride = c.readerWidth * (yuy2 ? 2 : 4);
        std::vector<unsigned char> expected(static_cast<std::size_t>(stride) * c.readerHeight);
        if (yuy2)
            YuyvConverter().convert(frame.data(), c.frameWidth, c.frameHeight, expected.data(),
                                    c.readerWidth, c.readerHeight, stride);
        else
            BgrxConverter().convert(frame.data(), c.frameWidth, c.frameHeight, expected.data(),
                                    c.readerWidth, c.readerHeight, stride);
        ASSERT_EQ(read.size(), expected.size());
        EXPECT_TRUE(read == expected);
        if (!yuy2 && c.frameWidth == c.readerWidth) {
            // The top-left pixel of the picture is the last row of the bottom-up frame.
            const std::size_t last = static_cast<std::size_t>(c.frameHeight - 1) * c.frameWidth * 3;
            EXPECT_EQ(read[0], frame[last]);
            EXPECT_EQ(read[1], frame[last + 1]);
            EXPECT_EQ(read[2], frame[last + 2]);
        }
        EXPECT_EQ(camera->negotiatedFormat(), std::to_string(c.readerWidth) + "x" +
                                                  std::to_string(c.readerHeight) + " " + c.format);
        camera->stop();
        EXPECT_FALSE(camera->isRunning());
        EXPECT_EQ(camera->describe(), "");
    }
}

// Browsers keep only formats with a fixed size and read a rate range's lower end as the top rate
// (WebRTC's PipeWire camera, in Chromium and Firefox): every format has one size and a fixed
// rate, YUY2 comes first, the output size first within each pixel format.
TEST_F(PipeWireCamera, OffersEachFormatAtFixedSizesAndItsOneRateTheOutputSizeFirst) {
    struct Case {
        int width, height;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes;
    };
    const Case cases[] = {{1280, 720, {{1280, 720}, {640, 480}}},
                          {640, 480, {{640, 480}, {1280, 720}}},
                          {800, 600, {{800, 600}, {1280, 720}, {640, 480}}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        camera->setPreferredSize(c.width, c.height);
        ASSERT_EQ(camera->start(), 0) << session->logs();
        const std::vector<Offered> offered = FormatReader().read(camera->nodeId());
        std::string all;
        for (const Offered &o : offered)
            all += describe(o) + "; ";
        SCOPED_TRACE("offered: " + all);
        ASSERT_EQ(offered.size(), 2 * c.sizes.size());
        for (std::size_t i = 0; i < offered.size(); ++i) {
            const Offered &o = offered[i];
            EXPECT_EQ(o.format, i < c.sizes.size() ? SPA_VIDEO_FORMAT_YUY2 : SPA_VIDEO_FORMAT_BGRx);
            EXPECT_TRUE(o.formatFixed);
            EXPECT_TRUE(o.sizeFixed);
            EXPECT_EQ(o.width, c.sizes[i % c.sizes.size()].first);
            EXPECT_EQ(o.height, c.sizes[i % c.sizes.size()].second);
            EXPECT_TRUE(o.rateFixedOrEnum);
            ASSERT_FALSE(o.rates.empty());
            for (const spa_fraction &rate : o.rates) {
                EXPECT_EQ(rate.num, static_cast<std::uint32_t>(PipeWireCameraOutput::kFrameRate));
                EXPECT_EQ(rate.denom, 1u);
            }
        }
        camera->stop();
    }
}

// A reader that asks as browsers do (any size, any rate) gets the output size at the advertised
// rate, and receives that rate whether the picture stands still (the idle picture: one frame),
// comes slower (a 15 frames a second camera) or faster (the node sends the newest).
TEST_F(PipeWireCamera, DeliversTheAdvertisedRateWhateverThePictureDoes) {
    const double advertised = PipeWireCameraOutput::kFrameRate;
    struct Case {
        const char *what;
        int publishedPerSecond; // 0: one frame only
    };
    for (const Case c : {Case{"a still picture", 0}, Case{"15 frames a second", 15},
                         Case{"30 frames a second", 30}}) {
        SCOPED_TRACE(c.what);
        camera->setPreferredSize(640, 480);
        ASSERT_EQ(camera->start(), 0) << session->logs();
        auto frame = pattern(640, 480);
        ASSERT_EQ(camera->publish(frame.data(), 640, 480), 0);
        FrameReader reader;
        ASSERT_TRUE(reader.start(camera->nodeId(), SPA_VIDEO_FORMAT_BGRx));
        std::atomic<bool> publishing{true};
        std::thread publisher([&] {
            if (c.publishedPerSecond == 0)
                return;
            const auto period = std::chrono::microseconds(1000000 / c.publishedPerSecond);
            auto next = std::chrono::steady_clock::now();
            // The picture's top-left pixel (the last row of the bottom-up frame) counts up.
            const std::size_t topLeft = static_cast<std::size_t>(479) * 640 * 3;
            for (unsigned char shade = 0; publishing.load(); ++shade) {
                frame[topLeft] = shade;
                camera->publish(frame.data(), 640, 480);
                next += period;
                std::this_thread::sleep_until(next);
            }
        });
        // Two and a half seconds at the advertised rate; a node that sends less takes longer.
        const auto times = reader.frames(50, std::chrono::seconds(8));
        publishing = false;
        publisher.join();
        EXPECT_EQ(reader.negotiated(),
                  "640x480@" + std::to_string(PipeWireCameraOutput::kFrameRate) + "/1");
        ASSERT_GE(times.size(), 50u) << "frames a second: " << framesPerSecond(times, 0);
        // The first frames come as the link settles; the rate is read from the fifth on.
        const double rate = framesPerSecond(times, 5);
        EXPECT_NEAR(rate, advertised, advertised * 0.15);
        if (c.publishedPerSecond > 0) {
            // The frames keep changing: the node sends new pictures, not only the first.
            std::set<std::uint32_t> distinct;
            for (const std::uint32_t word : reader.firstWords())
                distinct.insert(word);
            EXPECT_GE(distinct.size(), 20u);
        }
        camera->stop();
    }
}

TEST_F(PipeWireCamera, RefusesFramesItCannotSendAndWhileStopped) {
    const auto frame = pattern(640, 480);
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), -1); // not started
    ASSERT_EQ(camera->start(), 0);
    EXPECT_EQ(camera->start(), 0); // already running
    EXPECT_EQ(camera->publish(nullptr, 640, 480), -1);
    EXPECT_EQ(camera->publish(frame.data(), 639, 480), -1);
    EXPECT_EQ(camera->publish(frame.data(), 0, 480), -1);
    EXPECT_EQ(camera->publish(frame.data(), 640, PipeWireCameraOutput::kMaxSide + 1), -1);
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), 0);
    camera->stop();
    camera->stop();
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), -1);
}

TEST_F(PipeWireCamera, DaemonThatGoesAwayStopsTheNodeWithOneLogLine) {
    ASSERT_EQ(camera->start(), 0);
    session->stopDaemon();
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (camera->isRunning() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(camera->isRunning());
    const auto frame = pattern(640, 480);
    EXPECT_EQ(camera->publish(frame.data(), 640, 480), -1);
    int gone = 0;
    for (const std::string &line : lines.taken())
        gone += line.find("went away") != std::string::npos;
    EXPECT_EQ(gone, 1);
    // A start without the daemon fails and says so.
    EXPECT_EQ(camera->start(), -1);
}

} // namespace

// Without any daemon in the session the camera is one log line and -1.
TEST(PipeWireCameraAlone, WithoutADaemonStartFailsWithOneLogLine) {
    const char *tmp = std::getenv("TMPDIR");
    std::string dir = std::string(tmp && *tmp ? tmp : "/tmp") + "/no-pipewire.XXXXXX";
    ASSERT_NE(mkdtemp(dir.data()), nullptr);
    setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    unsetenv("PIPEWIRE_REMOTE");
    Lines lines;
    PipeWireCameraOutput camera(lines.hook());
    EXPECT_EQ(camera.start(), -1);
    EXPECT_FALSE(camera.isRunning());
    ASSERT_EQ(lines.taken().size(), 1u);
    EXPECT_NE(lines.taken()[0].find("no PipeWire daemon"), std::string::npos);
    rmdir(dir.c_str());
}
