#pragma once
// Finds the v4l2loopback node the virtual camera writes to. Loopback nodes are recognised by
// the driver name they answer VIDIOC_QUERYCAP with; a node is free when it offers video output,
// which a node loaded with exclusive_caps=1 stops doing while another program writes to it.
#include "capture/VideoOutputIo.h"

#include <string>
#include <vector>

struct LoopbackDevice {
    std::string path;
    std::string card; // the card label the module was loaded with
    bool free = false;
};

class LoopbackDeviceFinder {
public:
    static constexpr const char *kDriverName = "v4l2 loopback";

    // Every loopback node of the machine, in node order. Other video nodes are left out.
    static std::vector<LoopbackDevice> list(VideoOutputIo &io);
    // The free node labelled preferredCard, else the first free node. -1 when none is free.
    static int choose(const std::vector<LoopbackDevice> &devices, const std::string &preferredCard,
                      LoopbackDevice *chosen);
};
