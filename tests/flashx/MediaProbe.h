#pragma once
// What a player would see in a recording, read through libavformat/libavcodec.
#include <string>
#include <vector>

struct MediaProbe {
    bool opened = false;
    std::string error;
    std::string videoCodec;
    int videoProfile = -1;
    int width = 0;
    int height = 0;
    double frameRate = 0.0;
    std::string audioCodec;
    int channels = 0;
    int sampleRate = 0;
    double videoSeconds = 0.0; // from the first to the end of the last packet
    double audioSeconds = 0.0;
    double videoEnd = 0.0; // end of the last packet on the file's time line
    double audioEnd = 0.0;
    int decodedFrames = 0;
    std::vector<unsigned char> lastFrame; // upright BGR at the stream's size
};

// Opens the file, reads every packet and decodes every picture.
MediaProbe probeMedia(const std::string &path);

// Mean absolute difference of two BGR pictures of the same size over a rectangle.
double meanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b,
                      int width, int x0, int y0, int x1, int y1);
