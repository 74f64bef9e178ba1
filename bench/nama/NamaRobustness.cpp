// How face tracking holds on pictures harder than a clean portrait: blur, low light, JPEG,
// small enlarged faces, a rolled head, a hand over part of the face and slow motion.
//   nama_robustness [--only TEXT] [--save FOLDER] [landmark model .dat]
// --only runs the cases whose name holds TEXT; --save writes each case's first covered or
// measured frame as a PNG, with dlib's and the tracker's landmarks drawn on it.
// Prints one table. For every case: the share of frames with a face followed, the share in
// which dlib's own detector finds it, the landmark error against dlib's detector and
// 68-point predictor run on the same frame (mean point distance / eye distance), the
// frame-to-frame movement on a still face (RMS px) of the prop anchors, the smoothed and the
// raw landmarks, and on moving faces how many frames the anchors and landmarks trail the face.
// Goals: anchors <= 0.3 px on still faces with noise up to sigma 4, error <= 0.05, lag <= 1.
#include <funama.h>

#include <dlib/image_processing.h>
#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms.h>
#include <dlib/opencv.h>
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The portrait's eye centres and face centre, in its own 512 x 512 pixels.
constexpr double kPortraitEyes = 44.0;
const cv::Point2d kPortraitFace(224.0, 135.0);

constexpr int kWarmFrames = 15;
constexpr int kMeasuredFrames = 60;
constexpr int kCoverFrom = 10, kCoverTo = 30; // measured frames under the hand
constexpr int kSettle = 5;                    // frames after a change left out of jitter

enum class Cover { None, Mouth, Eye };

struct Case {
    std::string name;
    int width = 640, height = 480;
    double eyes = 0;  // eye distance in the frame, px; 0: the portrait letterboxed
    int enlarge = 1;  // picture made at 1/enlarge size, then enlarged (a soft, small face)
    double blur = 0;  // Gaussian sigma, px
    double gain = 1;  // low light
    double noise = 2; // camera noise sigma, grey levels
    int jpeg = 0;     // quality, 0: none
    double roll = 0;  // degrees, clockwise on screen
    Cover cover = Cover::None;
    int speed = 0; // px per frame to the right after the warm-up
};

std::string env(const char *name, const char *fallback) {
    const char *v = std::getenv(name);
    return v != nullptr ? v : fallback;
}

std::vector<char> readFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in)
        return {};
    std::vector<char> bytes(static_cast<std::size_t>(in.tellg()));
    in.seekg(0);
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The clean upright picture of a case as the sensor sees it (1/enlarge of the frame size),
// the face moved `shift` frame pixels to the right.
cv::Mat sensorPicture(const cv::Mat &portrait, const Case &c, int shift) {
    const double letterbox = c.height / 512.0;
    const double scale = c.eyes > 0 ? c.eyes / kPortraitEyes : letterbox;
    // The letterboxed portrait as it is; a face of a chosen size in the middle of the frame.
    const cv::Point2d target =
        (c.eyes > 0 ? cv::Point2d(c.width / 2.0, c.height / 2.0)
                    : cv::Point2d((c.width - c.height) / 2.0 + kPortraitFace.x * letterbox,
                                  kPortraitFace.y * letterbox)) +
        cv::Point2d(shift, 0);
    const int k = std::max(1, c.enlarge);
    const double s = scale / k;
    cv::Mat source = portrait;
    double pre = 1.0;
    if (s < 1.0) { // shrink with area averaging first, as a camera's optics would
        pre = s;
        cv::resize(portrait, source, cv::Size(), s, s, cv::INTER_AREA);
    }
    const double rest = s / pre;
    const double a = c.roll * CV_PI / 180.0;
    const double ca = std::cos(a) * rest, sa = std::sin(a) * rest;
    const cv::Point2d from = kPortraitFace * pre, to = target * (1.0 / k);
    cv::Matx23d m(ca, -sa, 0, sa, ca, 0);
    m(0, 2) = to.x - (ca * from.x - sa * from.y);
    m(1, 2) = to.y - (sa * from.x + ca * from.y);
    cv::Mat small;
    cv::warpAffine(source, small, m, cv::Size(c.width / k, c.height / k), cv::INTER_LINEAR,
                   cv::BORDER_CONSTANT, cv::Scalar(48, 44, 40));
    return small;
}

cv::Mat enlarged(const cv::Mat &sensor, const Case &c) {
    if (sensor.cols == c.width && sensor.rows == c.height)
        return sensor;
    cv::Mat big;
    cv::resize(sensor, big, cv::Size(c.width, c.height), 0, 0, cv::INTER_LINEAR);
    return big;
}

// What the camera delivers: blur, light, a hand (in sensor pixels) and noise on the sensor,
// then the enlargement and the compression.
cv::Mat cameraPicture(const cv::Mat &sensor, const Case &c, bool covered, cv::Rect hand,
                      unsigned seed) {
    cv::Mat out = sensor.clone();
    if (c.blur > 0)
        cv::GaussianBlur(out, out, cv::Size(0, 0), c.blur);
    if (covered)
        out(hand & cv::Rect(0, 0, out.cols, out.rows)).setTo(cv::Scalar(110, 140, 190));
    cv::Mat work;
    out.convertTo(work, CV_32FC3, c.gain);
    if (c.noise > 0) {
        cv::Mat noise(out.size(), CV_32FC3);
        cv::RNG rng(seed);
        rng.fill(noise, cv::RNG::NORMAL, cv::Scalar::all(0), cv::Scalar::all(c.noise));
        work += noise;
    }
    work.convertTo(out, CV_8UC3);
    out = enlarged(out, c);
    if (c.jpeg > 0) {
        std::vector<unsigned char> bytes;
        cv::imencode(".jpg", out, bytes, {cv::IMWRITE_JPEG_QUALITY, c.jpeg});
        out = cv::imdecode(bytes, cv::IMREAD_COLOR);
    }
    return out;
}

struct Reference {
    dlib::frontal_face_detector detector = dlib::get_frontal_face_detector();
    dlib::shape_predictor predictor;

    // dlib's own landmarks of the face found nearest `expected` (the case's face, so a badge
    // taken for a face is no reference), upsampling once when none is found as is. With no
    // expected place, the largest face.
    bool landmarks(const cv::Mat &upright, float *points, const cv::Point2d *expected = nullptr) {
        dlib::cv_image<dlib::bgr_pixel> image(upright);
        std::vector<dlib::rectangle> faces = detector(image);
        if (faces.empty()) {
            dlib::array2d<unsigned char> grey;
            dlib::assign_image(grey, image);
            dlib::pyramid_up(grey);
            faces = detector(grey);
            for (auto &r : faces)
                r = dlib::rectangle(r.left() / 2, r.top() / 2, r.right() / 2, r.bottom() / 2);
        }
        auto away = [&](const dlib::rectangle &r) {
            const dlib::point c = dlib::center(r);
            return expected == nullptr ? -static_cast<double>(r.area())
                                       : std::hypot(c.x() - expected->x, c.y() - expected->y);
        };
        const auto best =
            std::min_element(faces.begin(), faces.end(),
                             [&](const auto &a, const auto &b) { return away(a) < away(b); });
        if (best == faces.end() || (expected != nullptr && away(*best) > 0.5 * best->width()))
            return false;
        const dlib::full_object_detection shape = predictor(image, *best);
        for (unsigned long i = 0; i < 68; ++i) {
            points[2 * i] = static_cast<float>(shape.part(i).x());
            points[2 * i + 1] = static_cast<float>(shape.part(i).y());
        }
        return true;
    }
};

cv::Point2d mean(const float *p, int first, int last) {
    cv::Point2d s(0, 0);
    for (int i = first; i <= last; ++i)
        s += cv::Point2d(p[2 * i], p[2 * i + 1]);
    return s / (last - first + 1);
}

double eyeDistance(const float *p) {
    return cv::norm(mean(p, 36, 41) - mean(p, 42, 47));
}

double landmarkError(const float *p, const float *ref) {
    double sum = 0;
    for (int i = 0; i < 68; ++i)
        sum += std::hypot(p[2 * i] - ref[2 * i], p[2 * i + 1] - ref[2 * i + 1]);
    return sum / 68.0 / eyeDistance(ref);
}

struct Result {
    double found = 0, dlibFound = 0, error = -1, jitter = -1, pointJitter = -1, rawJitter = -1;
    double lag = -1;
};

void savePicture(const std::string &folder, const Case &c, const cv::Mat &upright,
                 const float *tracked, const float *ref, bool hasRef) {
    cv::Mat out = upright.clone();
    for (int i = 0; i < 68; ++i) {
        if (hasRef)
            cv::circle(out, cv::Point2f(ref[2 * i], ref[2 * i + 1]), 2, cv::Scalar(0, 220, 0), -1);
        if (tracked != nullptr)
            cv::circle(out, cv::Point2f(tracked[2 * i], tracked[2 * i + 1]), 2,
                       cv::Scalar(0, 0, 255), 1);
    }
    std::string file = c.name;
    for (char &ch : file)
        ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    cv::imwrite(folder + "/" + file + ".png", out);
}

Result runCase(const cv::Mat &portrait, const Case &c, Reference &reference, int prop,
               const std::string &saveFolder) {
    fuResetTracking();
    Result r;
    // The face as dlib sees it in the clean picture: where the reference looks for it, and
    // where the hand goes.
    cv::Point2d face(-1e6, -1e6);
    cv::Rect hand;
    {
        float ref[136] = {};
        const bool seen = reference.landmarks(enlarged(sensorPicture(portrait, c, 0), c), ref);
        if (seen)
            face = mean(ref, 0, 67);
        if (seen && c.cover != Cover::None) {
            const double eyes = eyeDistance(ref);
            const cv::Point2d at = c.cover == Cover::Mouth ? mean(ref, 48, 67) : mean(ref, 36, 41);
            const cv::Size2d size = c.cover == Cover::Mouth ? cv::Size2d(1.8 * eyes, 1.3 * eyes)
                                                            : cv::Size2d(1.3 * eyes, 1.1 * eyes);
            const double k = 1.0 / std::max(1, c.enlarge);
            hand = cv::Rect(cv::Point(cvRound((at.x - size.width / 2) * k),
                                      cvRound((at.y - size.height / 2) * k)),
                            cv::Size(cvRound(size.width * k), cvRound(size.height * k)));
        }
    }
    const int total = kWarmFrames + kMeasuredFrames;
    float anchors[16] = {}, previousAnchors[16] = {}, points[136] = {}, raw[136] = {};
    float previousRaw[136] = {}, previousPoints[136] = {}, ref[136] = {};
    float startAnchors = 0, startPoints = 0;
    bool previousFound = false;
    int found = 0, dlibFound = 0, errorFrames = 0, jitterPairs = 0, lagFrames = 0;
    double errorSum = 0, anchorSum = 0, pointSum = 0, rawSum = 0, lagSum = 0;
    int lastChange = -100;
    bool wasCovered = false;
    for (int f = 0; f < total; ++f) {
        const int m = f - kWarmFrames; // measured frame number
        const int shift = m > 0 ? c.speed * m : 0;
        const bool covered = c.cover != Cover::None && m >= kCoverFrom && m < kCoverTo;
        if (covered != wasCovered)
            lastChange = m;
        wasCovered = covered;
        const cv::Mat upright =
            cameraPicture(sensorPicture(portrait, c, shift), c, covered, hand, 1000u + f);
        cv::Mat frame;
        cv::cvtColor(upright, frame, cv::COLOR_BGR2BGRA);
        cv::flip(frame, frame, 0);
        fuRenderItems(0, frame.data, frame.cols, frame.rows, f, &prop, 1);
        const bool has = fuIsTracking() > 0 && fuGetFaceInfo(0, "anchors", anchors, 16) == 16 &&
                         fuGetFaceInfo(0, "landmarks", points, 136) == 136 &&
                         fuGetFaceInfo(0, "landmarks_raw", raw, 136) == 136;
        if (m < 0) {
            previousFound = has;
            if (has) {
                std::copy(anchors, anchors + 16, previousAnchors);
                std::copy(raw, raw + 136, previousRaw);
                std::copy(points, points + 136, previousPoints);
                startAnchors = 0;
                startPoints = 0;
                for (int a = 0; a < 8; ++a)
                    startAnchors += anchors[2 * a] / 8;
                for (int i = 0; i < 68; ++i)
                    startPoints += points[2 * i] / 68;
            }
            continue;
        }
        found += has;
        const cv::Point2d expected = face + cv::Point2d(shift, 0);
        const bool hasRef = reference.landmarks(upright, ref, &expected);
        const int savedFrame = c.cover != Cover::None ? kCoverFrom + kSettle : 0;
        if (!saveFolder.empty() && m == savedFrame)
            savePicture(saveFolder, c, upright, has ? points : nullptr, ref, hasRef);
        if (hasRef) {
            ++dlibFound;
            if (has) {
                errorSum += landmarkError(points, ref);
                ++errorFrames;
            }
        }
        if (has && previousFound && c.speed == 0 && m - lastChange >= kSettle) {
            for (int a = 0; a < 16; ++a)
                anchorSum += (anchors[a] - previousAnchors[a]) * (anchors[a] - previousAnchors[a]);
            for (int i = 0; i < 136; ++i) {
                rawSum += (raw[i] - previousRaw[i]) * (raw[i] - previousRaw[i]);
                pointSum += (points[i] - previousPoints[i]) * (points[i] - previousPoints[i]);
            }
            ++jitterPairs;
        }
        if (has && c.speed > 0 && m >= kSettle) {
            // Frames behind: how far the face has gone beyond what the tracker reports.
            float a = 0, p = 0;
            for (int k = 0; k < 8; ++k)
                a += anchors[2 * k] / 8;
            for (int i = 0; i < 68; ++i)
                p += points[2 * i] / 68;
            const double behind = std::max(shift - (a - startAnchors), shift - (p - startPoints));
            lagSum += behind / c.speed;
            ++lagFrames;
        }
        previousFound = has;
        if (has) {
            std::copy(anchors, anchors + 16, previousAnchors);
            std::copy(raw, raw + 136, previousRaw);
            std::copy(points, points + 136, previousPoints);
        }
    }
    r.found = static_cast<double>(found) / kMeasuredFrames;
    r.dlibFound = static_cast<double>(dlibFound) / kMeasuredFrames;
    if (errorFrames > 0)
        r.error = errorSum / errorFrames;
    if (jitterPairs > 0) {
        r.jitter = std::sqrt(anchorSum / (8.0 * jitterPairs));
        r.pointJitter = std::sqrt(pointSum / (68.0 * jitterPairs));
        r.rawJitter = std::sqrt(rawSum / (68.0 * jitterPairs));
    }
    if (lagFrames > 0)
        r.lag = lagSum / lagFrames;
    return r;
}

std::vector<Case> cases() {
    std::vector<Case> list;
    auto add = [&](const std::string &name, Case c) {
        c.name = name;
        list.push_back(c);
    };
    add("portrait 640x480", {});
    {
        Case c;
        c.width = 1280;
        c.height = 720;
        add("portrait 1280x720", c);
    }
    for (double sigma : {1.0, 2.0, 3.0}) {
        Case c;
        c.blur = sigma;
        add("blur sigma " + std::to_string(static_cast<int>(sigma)), c);
    }
    for (auto [gain, noise] :
         {std::pair{0.6, 4.0}, {0.45, 4.0}, {0.3, 4.0}, {0.45, 5.0}, {0.3, 6.0}}) {
        Case c;
        c.gain = gain;
        c.noise = noise;
        char name[48];
        std::snprintf(name, sizeof name, "low light %.2f noise %.0f", gain, noise);
        add(name, c);
    }
    for (int quality : {30, 45, 60}) {
        Case c;
        c.jpeg = quality;
        add("jpeg q" + std::to_string(quality), c);
    }
    for (double eyes : {40.0, 50.0, 60.0}) {
        Case c;
        c.eyes = eyes;
        c.enlarge = 4;
        add("small face " + std::to_string(static_cast<int>(eyes)) + "px x4", c);
    }
    {
        Case c;
        c.eyes = 40;
        c.enlarge = 4;
        c.noise = 4;
        add("small face 40px x4 noise 4", c);
    }
    {
        Case c;
        c.width = 1280;
        c.height = 720;
        c.eyes = 176;
        c.enlarge = 4;
        add("close soft face 176px x4", c);
        c.noise = 4;
        add("close soft face 176px x4 noise 4", c);
    }
    for (double roll : {-25.0, 25.0}) {
        Case c;
        c.roll = roll;
        add(std::string("roll ") + (roll > 0 ? "+" : "") + std::to_string(static_cast<int>(roll)),
            c);
    }
    for (Cover cover : {Cover::Mouth, Cover::Eye}) {
        Case c;
        c.cover = cover;
        add(cover == Cover::Mouth ? "hand over mouth" : "hand over one eye", c);
    }
    for (int speed : {1, 2, 3}) {
        Case c;
        c.speed = speed;
        add("moving " + std::to_string(speed) + " px/frame", c);
    }
    {
        Case c;
        c.speed = 2;
        c.eyes = 40;
        c.enlarge = 4;
        add("small face x4 moving 2 px", c);
    }
    return list;
}

std::string cell(double v, const char *format) {
    if (v < 0)
        return "-";
    char text[32];
    std::snprintf(text, sizeof text, format, v);
    return text;
}

} // namespace

int main(int argc, char **argv) {
    std::string only, saveFolder, model = env("VH_LANDMARK_MODEL", VH_BENCH_LANDMARKS);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--only" && i + 1 < argc)
            only = argv[++i];
        else if (arg == "--save" && i + 1 < argc)
            saveFolder = argv[++i];
        else
            model = arg;
    }
    const std::string dataDir = env("VH_DATA_DIR", VH_BENCH_DATA_DIR);
    const cv::Mat portrait =
        cv::imread(env("VH_TESTDATA_DIR", VH_BENCH_TESTDATA) + "/astronaut.png", cv::IMREAD_COLOR);
    const std::vector<char> tracker = readFile(dataDir + "/assets/v3.bundle");
    const std::vector<char> propBytes = readFile(dataDir + "/assets/ColorCrown.bundle");
    if (portrait.empty() || tracker.empty() || propBytes.empty()) {
        std::fprintf(stderr, "portrait or bundles missing (VH_DATA_DIR, VH_TESTDATA_DIR)\n");
        return 1;
    }
    Reference reference;
    try {
        dlib::deserialize(model) >> reference.predictor;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "cannot read the landmark model %s: %s\n", model.c_str(), e.what());
        return 1;
    }
    if (fuSetup(tracker.data(), nullptr, static_cast<int>(tracker.size())) != FU_OK) {
        std::fprintf(stderr, "the tracker bundle does not load\n");
        return 1;
    }
    // A prop makes the library follow faces; its art does not matter here.
    const int prop = fuCreateItemFromPackage(propBytes.data(), static_cast<int>(propBytes.size()));

    std::printf("%-32s %6s %6s %7s %7s %7s %7s %6s  %s\n", "case", "found", "dlib", "err/eye",
                "anchors", "points", "raw", "lag", "misses goal");
    std::string worst;
    double worstMargin = 0;
    for (const Case &c : cases()) {
        if (c.name.find(only) == std::string::npos)
            continue;
        const Result r = runCase(portrait, c, reference, prop, saveFolder);
        // Each goal as a ratio of the measure to its limit; above 1 misses.
        std::vector<std::pair<const char *, double>> margins;
        if (c.speed == 0 && c.noise <= 4 && r.jitter >= 0)
            margins.push_back({"jitter", r.jitter / 0.3});
        if (r.error >= 0)
            margins.push_back({"error", r.error / 0.05});
        if (r.lag >= 0)
            margins.push_back({"lag", r.lag / 1.0});
        margins.push_back({"found", r.found < 1.0 ? 1.0 + 10.0 * (1.0 - r.found) : 0.0});
        std::string misses;
        for (const auto &[what, margin] : margins) {
            if (margin > 1.0)
                misses += std::string(misses.empty() ? "" : ",") + what;
            if (margin > worstMargin) {
                worstMargin = margin;
                worst = c.name + " (" + what + ")";
            }
        }
        std::printf("%-32s %5.0f%% %5.0f%% %7s %7s %7s %7s %6s  %s\n", c.name.c_str(),
                    100.0 * r.found, 100.0 * r.dlibFound, cell(r.error, "%.4f").c_str(),
                    cell(r.jitter, "%.3f").c_str(), cell(r.pointJitter, "%.3f").c_str(),
                    cell(r.rawJitter, "%.3f").c_str(), cell(r.lag, "%.2f").c_str(), misses.c_str());
        std::fflush(stdout);
    }
    std::printf("worst: %s, %.2f of its goal\n", worst.c_str(), worstMargin);
    fuDestroyAllItems();
    return 0;
}
