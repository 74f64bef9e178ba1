#pragma once
// Where the service client's milestones go. The program points this at its diagnostic log at
// start; until then (and in tools that never set it) the lines are dropped.

namespace services {

class ServiceLog {
public:
    using Sink = void (*)(const char *message);

    static void setSink(Sink sink);
    static void write(const char *message);
};

} // namespace services
