#pragma once
// Asks the daemon, over one connection, what it knows of a node: the node's serial, name and
// owning client, as the registry of that connection shows them.
//
// A node id is only an index the daemon reuses; the session manager finds a target by the
// node's serial, which is never reused. A portal hands out ids, so a reader looks the serial up
// on the portal's own connection before it asks to be linked. The answer also tells whose node
// it is, so a program can refuse to read a node of its own.
#include <cstdint>
#include <string>

class PipeWireConnection;

class PipeWireNodeLookup {
public:
    struct Node {
        bool found = false;
        std::uint32_t id = 0;
        bool hasSerial = false;
        std::uint64_t serial = 0;
        std::string name;
        std::string mediaClass;
        // The process of the client that made the node, as the daemon saw it at the socket;
        // -1 when the connection may not see that client.
        long clientPid = -1;
    };

    // Reads the registry of `connection` (open; called without its Lock held) and waits for the
    // daemon's answer at most `timeoutSeconds`. found is false when the node is not visible.
    static Node find(PipeWireConnection &connection, std::uint32_t nodeId, int timeoutSeconds = 3);
};
