#pragma once
// Commands that edit the filter chain drawn into camera frames. They travel by value from the
// panels on the GUI thread to the capture object.
#include <map>
#include <string>

// kind: 0 subtitle, 4 mirror. op: 0 add, 1 update, 2 remove.
struct EffectCommand {
    int kind;
    std::map<std::string, std::string> params;
    int op;
};

// kind: 3 overlay (any other kind is ignored). op: 0 add, 1 replace, 2 remove.
// name: instance name of the overlay in the chain.
struct OverlayCommand {
    int kind;
    std::map<std::string, std::string> params;
    int op;
    std::string name;
};
