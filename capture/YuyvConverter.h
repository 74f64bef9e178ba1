#pragma once
// Turns feed pictures (3 bytes per pixel blue, green, red, rows bottom-up) into the packed
// YUYV 4:2:2 frames a video output device takes, with BT.601 limited-range colours, scaling
// when the device runs at another size. The scaler context is kept between calls.
struct SwsContext;

class YuyvConverter {
public:
    YuyvConverter() = default;
    ~YuyvConverter();
    YuyvConverter(const YuyvConverter &) = delete;
    YuyvConverter &operator=(const YuyvConverter &) = delete;

    // Writes outHeight rows of outStride bytes, top row first. -1 when a size is not positive,
    // outWidth is odd, outStride is shorter than a row or the scaler refuses.
    int convert(const unsigned char *bgrBottomUp, int width, int height, unsigned char *yuyv,
                int outWidth, int outHeight, int outStride);

private:
    SwsContext *m_context = nullptr;
    int m_key[4] = {0, 0, 0, 0}; // the sizes the context was made for
};
