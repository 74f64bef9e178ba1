/*
 * Turns a text of one fact per line into a list of device records. Facts apply to the device
 * started last, and size and range lines to that device's last format, so the order of lines
 * matters. The first malformed line ends the parse with an empty list and a message. After the
 * last line, devices without a current format get one from their first format.
 */
#include "ReplayScript.h"

#include <cstdlib>
#include <sstream>

namespace {

// Reads "640x480" in base 10: the first number must end exactly at the 'x' and the second at the
// end of the text. "640x", "x480" and "0x480" are refused. The outputs may already be overwritten
// when it returns false.
bool parseSize(const std::string &text, std::uint32_t &width, std::uint32_t &height) {
    const std::size_t x = text.find('x');
    if (x == std::string::npos || x == 0 || x + 1 >= text.size())
        return false;
    char *end = nullptr;
    width = static_cast<std::uint32_t>(std::strtoul(text.c_str(), &end, 10));
    if (end != text.c_str() + x)
        return false;
    height = static_cast<std::uint32_t>(std::strtoul(text.c_str() + x + 1, &end, 10));
    return *end == '\0' && width > 0 && height > 0;
}

// "7.5" frames per second is the interval 2/15 s.
bool parseRate(const std::string &text, ReplayInterval &interval) {
    // The rate stays in whole numbers: for "7.5" the dot is dropped to give 75 and one decimal
    // gives scale 10, so the interval starts as 10/75.
    const std::size_t dot = text.find('.');
    std::uint32_t scale = 1;
    std::string digits = text;
    if (dot != std::string::npos) {
        digits = text.substr(0, dot) + text.substr(dot + 1);
        for (std::size_t i = dot + 1; i < text.size(); ++i)
            scale *= 10;
    }
    char *end = nullptr;
    const unsigned long value = std::strtoul(digits.c_str(), &end, 10);
    // Trailing text such as "30fps" is refused, and so is zero, which would become the
    // denominator.
    if (*end != '\0' || value == 0)
        return false;
    std::uint32_t numerator = scale;
    std::uint32_t denominator = static_cast<std::uint32_t>(value);
    // Divides out common factors from the smallest up. 10/75 loses a 5 at d = 5 and becomes 2/15,
    // and the loop ends because its limit shrank with the numerator.
    for (std::uint32_t d = 2; d <= numerator; ++d) {
        while (numerator % d == 0 && denominator % d == 0) {
            numerator /= d;
            denominator /= d;
        }
    }
    interval = {numerator, denominator};
    return true;
}

// Takes what is left of the line after the words already read, so names with spaces stay whole; a
// line with nothing left gives an empty string.
std::string rest(std::istringstream &line) {
    std::string text;
    std::getline(line, text);
    const std::size_t start = text.find_first_not_of(" \t");
    return start == std::string::npos ? std::string() : text.substr(start);
}

} // namespace

// The first character lands in the lowest byte, so "YUYV" gives 0x56595559. Short codes are padded
// with spaces and characters after the fourth are ignored.
std::uint32_t fourcc(const std::string &code) {
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned char c = i < code.size() ? static_cast<unsigned char>(code[i]) : ' ';
        value |= static_cast<std::uint32_t>(c) << (8 * i);
    }
    return value;
}

std::vector<ReplayDevice> parseReplay(const std::string &text, std::string *error) {
    std::vector<ReplayDevice> devices;
    std::istringstream input(text);
    std::string raw;
    int lineNumber = 0;
    // Captures by reference, so the message shows the line being read at the moment of failure.
    // *error is written here and nowhere else, which lets a caller tell success by an untouched
    // string.
    const auto fail = [&](const std::string &why) {
        if (error != nullptr)
            *error = "line " + std::to_string(lineNumber) + ": " + why + ": " + raw;
        return std::vector<ReplayDevice>();
    };
    while (std::getline(input, raw)) {
        ++lineNumber;
        std::istringstream line(raw);
        std::string key;
        if (!(line >> key) || key[0] == '#')
            continue;
        if (key == "device") {
            devices.emplace_back();
            devices.back().path = rest(line);
            continue;
        }
        if (devices.empty())
            return fail("fact before any device");
        // Fetched anew for each line, because adding a device can move the vector's elements.
        ReplayDevice &device = devices.back();
        if (key == "driver") {
            device.driver = rest(line);
        } else if (key == "card") {
            device.card = rest(line);
        } else if (key == "bus") {
            device.bus = rest(line);
        } else if (key == "capabilities" || key == "device_caps") {
            // Base 0 accepts both 0x-prefixed and decimal numbers; a missing value reads as 0.
            std::string value;
            line >> value;
            (key == "capabilities" ? device.capabilities : device.deviceCaps) =
                static_cast<std::uint32_t>(std::strtoul(value.c_str(), nullptr, 0));
        } else if (key == "busy") {
            device.busy = true;
        } else if (key == "current") {
            std::string code, size;
            line >> code >> size;
            device.currentFormat = fourcc(code);
            if (!parseSize(size, device.currentWidth, device.currentHeight))
                return fail("bad size");
        } else if (key == "format") {
            ReplayFormat format;
            std::string code;
            line >> code;
            format.pixelFormat = fourcc(code);
            std::string tail = rest(line);
            // The keyword is ten characters long, so "compressed Motion-JPEG" leaves "Motion-JPEG"
            // as the description.
            if (tail.rfind("compressed", 0) == 0) {
                format.compressed = true;
                tail = tail.size() > 10 ? tail.substr(tail.find_first_not_of(' ', 10)) : "";
            }
            format.description = tail.empty() ? code : tail;
            device.formats.push_back(format);
        } else if (key == "size" || key == "range") {
            if (device.formats.empty())
                return fail("size before any format");
            ReplayFormat &format = device.formats.back();
            std::string first;
            line >> first;
            if (key == "range") {
                std::string last, step;
                line >> last >> step;
                format.stepwise = true;
                if (!parseSize(first, format.minWidth, format.minHeight) ||
                    !parseSize(last, format.maxWidth, format.maxHeight) ||
                    !parseSize(step, format.stepWidth, format.stepHeight))
                    return fail("bad range");
                // A range line adds no entry to sizes, and anything after the step is not read.
                continue;
            }
            ReplaySize size;
            if (!parseSize(first, size.width, size.height))
                return fail("bad size");
            std::string rate;
            while (line >> rate) {
                ReplayInterval interval{};
                if (!parseRate(rate, interval))
                    return fail("bad frame rate");
                size.intervals.push_back(interval);
            }
            // A size without rates gets 30 frames per second, so a stored size has at least one
            // interval.
            if (size.intervals.empty())
                size.intervals.push_back({1, 30});
            format.sizes.push_back(size);
        } else {
            return fail("unknown fact");
        }
    }
    for (ReplayDevice &device : devices) {
        // A device opens in its first format and size unless the text says otherwise.
        if (device.currentFormat == 0 && !device.formats.empty() &&
            (device.formats.front().stepwise || !device.formats.front().sizes.empty())) {
            // A stepwise format opens at its maximum, so "range 16x16 1920x1080 8x8" gives
            // 1920x1080.
            const ReplayFormat &first = device.formats.front();
            device.currentFormat = first.pixelFormat;
            device.currentWidth = first.stepwise ? first.maxWidth : first.sizes.front().width;
            device.currentHeight = first.stepwise ? first.maxHeight : first.sizes.front().height;
        }
    }
    return devices;
}
