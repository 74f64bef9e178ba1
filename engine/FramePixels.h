#pragma once
// Byte moves between 4-byte frames, the 3-byte feed pictures and the picture-in-picture box.
// Frames and feed pictures share the row order (bottom-up), so row r of one is row r of the
// other; the box is the last boxWidth columns of the first boxHeight rows in memory order.
#include <cstddef>

struct PipBox {
    int width = 0;
    int height = 0;
};

// The box of a w x h sub-screen in a frame of this width: w x h at 640, 2w x (3h/2) at 1280,
// never larger than the frame.
PipBox pipBoxFor(int frameWidth, int frameHeight, int subWidth, int subHeight);

// Copies a 4-byte frame into a 3-byte feed picture and a 4-byte last-frame buffer (either may
// be null), leaving the box's pixels untouched when box.width and box.height are positive.
// The last-frame copy gets alpha 255 whatever the frame held.
void copyFrameOutside(const unsigned char *frame, int width, int height, const PipBox &box,
                      unsigned char *feed, unsigned char *lastFrame);

// Fills the box of the feed picture and the last-frame buffer from a 4-byte picture of exactly
// the box's size, box row r from picture row r.
void fillPipBox(const unsigned char *picture, int pictureStride, int frameWidth, const PipBox &box,
                unsigned char *feed, unsigned char *lastFrame);

// Sets the alpha byte of every pixel to 255.
void setOpaque(unsigned char *frame, std::size_t pixels);
