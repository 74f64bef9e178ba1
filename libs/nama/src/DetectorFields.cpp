#include "DetectorFields.h"

#include <cmath>
#include <cstdint>

namespace nama {
namespace {

// dlib's layout of numbers, read without dlib: its own readers shift signed values past their
// range on hostile input. An integer is a control byte (low four bits: byte count, bit 7:
// negative) followed by that many bytes, least significant first. A floating-point number is
// two integers, a 64-bit mantissa and a 16-bit exponent with three codes above 31999 for
// infinities and NaN. The older text form of numbers is not accepted.
class Fields {
public:
    Fields(const unsigned char *data, std::size_t size) : m_data(data), m_size(size) {}

    bool magnitude(std::uint64_t &value, bool &negative, int maxBytes) {
        if (m_at >= m_size)
            return false;
        const unsigned char control = m_data[m_at++];
        const int count = control & 0x0F;
        negative = (control & 0x80) != 0;
        if ((control & 0x70) != 0 || count == 0 || count > maxBytes ||
            static_cast<std::size_t>(count) > m_size - m_at)
            return false;
        value = 0;
        for (int i = count - 1; i >= 0; --i)
            value = (value << 8) | m_data[m_at + static_cast<std::size_t>(i)];
        m_at += static_cast<std::size_t>(count);
        return true;
    }

    bool unsignedNumber(unsigned long &value) {
        std::uint64_t raw = 0;
        bool negative = false;
        if (!magnitude(raw, negative, 8) || negative)
            return false;
        value = static_cast<unsigned long>(raw);
        return true;
    }

    bool signedNumber(std::int64_t &value, int bytes) {
        std::uint64_t raw = 0;
        bool negative = false;
        const std::uint64_t limit = (std::uint64_t{1} << (8 * bytes - 1)) - 1;
        if (!magnitude(raw, negative, bytes) || raw > limit)
            return false;
        value = negative ? -static_cast<std::int64_t>(raw) : static_cast<std::int64_t>(raw);
        return true;
    }

    bool finite(double &value) {
        std::int64_t mantissa = 0, exponent = 0;
        if (!signedNumber(mantissa, 8) || !signedNumber(exponent, 2) || exponent >= 32000)
            return false;
        value = std::ldexp(static_cast<double>(mantissa), static_cast<int>(exponent));
        return std::isfinite(value);
    }

    bool finished() const { return m_at == m_size; }
    // Each number takes at least two bytes, so a count is refused before anything is
    // allocated for it when the rest of the stream cannot hold it.
    bool canHold(std::uint64_t numbers, int bytesEach) const {
        return numbers <= (m_size - m_at) / static_cast<std::uint64_t>(bytesEach);
    }

private:
    const unsigned char *m_data;
    std::size_t m_size;
    std::size_t m_at = 0;
};

bool within(unsigned long value, unsigned long low, unsigned long high) {
    return value >= low && value <= high;
}

} // namespace

bool DetectorFields::read(const unsigned char *data, std::size_t size, std::string &error) {
    weights.clear();
    Fields in(data, size);
    std::int64_t version = 0;
    if (!in.signedNumber(version, 4) || version != kDetectorVersion) {
        error = "face detector has an unknown version";
        return false;
    }
    if (!in.signedNumber(version, 4) || version != kScannerVersion) {
        error = "face detector's scanner has an unknown version";
        return false;
    }
    // A stored scanner carries no feature pyramid: both sizes of the empty array are zero.
    unsigned long pyramidCapacity = 1, pyramidSize = 1;
    if (!in.unsignedNumber(pyramidCapacity) || !in.unsignedNumber(pyramidSize) ||
        pyramidCapacity != 0 || pyramidSize != 0) {
        error = "face detector's scanner carries feature data";
        return false;
    }
    std::int64_t cell = 0;
    if (!in.signedNumber(cell, 4) || cell <= 0 || static_cast<unsigned long>(cell) > kMaxCellSize ||
        !in.unsignedNumber(padding) || padding > kMaxPadding || !in.unsignedNumber(windowWidth) ||
        !in.unsignedNumber(windowHeight) || !within(windowWidth, 1, kMaxWindow) ||
        !within(windowHeight, 1, kMaxWindow) || !in.unsignedNumber(maxPyramidLevels) ||
        maxPyramidLevels == 0 || !in.unsignedNumber(minLayerWidth) ||
        !in.unsignedNumber(minLayerHeight) || !within(minLayerWidth, 1, kMaxLayerSide) ||
        !within(minLayerHeight, 1, kMaxLayerSide) || !in.finite(nuclearNormStrength) ||
        nuclearNormStrength < 0) {
        error = "face detector's scanner settings are out of range";
        return false;
    }
    cellSize = static_cast<unsigned long>(cell);
    std::int64_t stated = 0;
    if (!in.signedNumber(stated, 8) || stated <= 0 || stated > kMaxWeights) {
        error = "face detector states a bad number of dimensions";
        return false;
    }
    dimensions = static_cast<long>(stated);
    if (!in.finite(overlapShare) || !in.finite(coveredShare) || overlapShare < 0 ||
        overlapShare > 1 || coveredShare < 0 || coveredShare > 1) {
        error = "face detector's overlap test is out of range";
        return false;
    }
    unsigned long count = 0;
    if (!in.unsignedNumber(count) || count == 0 || count > kMaxDetectors) {
        error = "face detector has a bad number of filters";
        return false;
    }
    for (unsigned long i = 0; i < count; ++i) {
        // Rows and columns; the current layout stores both negated.
        std::int64_t rows = 0, columns = 0;
        if (!in.signedNumber(rows, 8) || !in.signedNumber(columns, 8)) {
            error = "face detector's weights are cut short";
            return false;
        }
        rows = rows < 0 ? -rows : rows;
        if ((columns != 1 && columns != -1) || rows == 0 || rows > kMaxWeights + 1 ||
            !in.canHold(static_cast<std::uint64_t>(rows), 4)) {
            error = "face detector has a weight vector of a bad size";
            return false;
        }
        std::vector<double> w(static_cast<std::size_t>(rows));
        for (double &value : w) {
            if (!in.finite(value)) {
                error = "face detector's weights are cut short or not finite";
                return false;
            }
        }
        weights.push_back(std::move(w));
    }
    if (!in.finished()) {
        error = "face detector is followed by unknown data";
        return false;
    }
    return true;
}

} // namespace nama
