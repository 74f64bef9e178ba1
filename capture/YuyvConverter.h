#pragma once
// Turns feed pictures (3 bytes per pixel blue, green, red, rows bottom-up) into the packed
// YUYV 4:2:2 frames a video output device takes, with BT.601 limited-range colours, scaling
// when the device runs at another size. libyuv converts with the processor's vector units, in
// bands of rows that stay in the cache between its two steps.
#include <opencv2/core.hpp>

#include <vector>

class YuyvConverter {
public:
    // Writes outHeight rows of outStride bytes, top row first. -1 when a size is not positive,
    // outWidth is odd, outStride is shorter than a row or the scaler refuses.
    int convert(const unsigned char *bgrBottomUp, int width, int height, unsigned char *yuyv,
                int outWidth, int outHeight, int outStride);

private:
    std::vector<unsigned char> m_argb; // one band of rows with an alpha byte per pixel
    cv::Mat m_scaled;                  // the picture at the device's size, rows bottom-up
};
