#pragma once
// Commands that edit the filter chain drawn into camera frames. They travel by value from the
// panels on the GUI thread to the capture object.
#include <map>
#include <string>

// Which filter a command is about. The numbers are the command words the panels have always
// sent; other kinds are ignored by the capture object.
enum class EffectKind : int { Subtitle = 0, Overlay = 3, Mirror = 4 };

// Add puts a filter into the chain, Update changes an existing one's parameters (an overlay is
// removed and added again), Remove takes it out.
enum class EffectOp : int { Add = 0, Update = 1, Remove = 2 };

struct EffectCommand {
    EffectKind kind = EffectKind::Subtitle;
    std::map<std::string, std::string> params;
    EffectOp op = EffectOp::Add;
};

// name: instance name of the overlay in the chain.
struct OverlayCommand {
    EffectKind kind = EffectKind::Overlay;
    std::map<std::string, std::string> params;
    EffectOp op = EffectOp::Add;
    std::string name;
};
