#pragma once
// Turns feed pictures (3 bytes per pixel blue, green, red, rows bottom-up) into top-down
// blue-green-red-padding pictures, scaling when the reader runs at another size. The scaler
// context is kept between calls.
struct SwsContext;

class BgrxConverter {
public:
    BgrxConverter() = default;
    ~BgrxConverter();
    BgrxConverter(const BgrxConverter &) = delete;
    BgrxConverter &operator=(const BgrxConverter &) = delete;

    // Writes outHeight rows of outStride bytes, top row first; the fourth byte is padding. -1 when
    // a size is not positive, outStride is shorter than a row or the scaler refuses.
    int convert(const unsigned char *bgrBottomUp, int width, int height, unsigned char *bgrx,
                int outWidth, int outHeight, int outStride);

private:
    SwsContext *m_context = nullptr;
    int m_key[4] = {0, 0, 0, 0}; // the sizes the context was made for
};
