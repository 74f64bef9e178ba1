#pragma once
// The device nodes a VideoIo emulates inside this process and the handles open on them, for
// the emulated cameras (EmulatedCameraVideoIo) and the tests' loopback outputs
// (ReplayLoopbackIo). Node is a struct with the node's written-down identity
// (`EmulatedCamera description`, whose path names the node) and `bool gone` (unplugged).
//
// A handle is a real descriptor (an eventfd), so that its number never collides with a system
// device's and stays harmless to anyone who inspects it. The owner's lock guards every call.
// Header-only, so that a preloaded stand-in can carry it without the capture library.
#include "capture/EmulatedNodeAnswers.h"

#include <map>
#include <memory>
#include <string>
#include <sys/eventfd.h>
#include <unistd.h>
#include <vector>

template <class Node> class EmulatedNodes {
public:
    EmulatedNodes() = default;
    EmulatedNodes(const EmulatedNodes &) = delete;
    EmulatedNodes &operator=(const EmulatedNodes &) = delete;
    ~EmulatedNodes() {
        for (const auto &handle : m_handles)
            ::close(handle.first);
    }

    // Listed after the nodes added before it.
    void add(std::unique_ptr<Node> node) { m_nodes.push_back(std::move(node)); }
    const std::vector<std::unique_ptr<Node>> &all() const { return m_nodes; }

    Node *at(const std::string &path) const {
        for (const auto &node : m_nodes) {
            if (node->description.path == path)
                return node.get();
        }
        return nullptr;
    }
    // The node a handle is open on; null for a descriptor that is not one of these handles.
    Node *of(int fd) const {
        const auto found = m_handles.find(fd);
        return found == m_handles.end() ? nullptr : found->second;
    }

    // The node a handle is open on while it is plugged in; otherwise null, with errno set to
    // EBADF (no such handle) or ENODEV (unplugged), as a system device answers.
    Node *plugged(int fd) const {
        Node *node = of(fd);
        if (node == nullptr || node->gone) {
            errno = node == nullptr ? EBADF : ENODEV;
            return nullptr;
        }
        return node;
    }

    // The nodes that are still plugged in, in the order they were added.
    std::vector<std::string> paths() const {
        std::vector<std::string> listed;
        for (const auto &node : m_nodes) {
            if (!node->gone)
                listed.push_back(node->description.path);
        }
        return listed;
    }

    // A new handle on the node: a descriptor, or -1 with errno set (ENOENT when it was
    // unplugged).
    int open(Node &node) {
        if (node.gone)
            return EmulatedNodeAnswers::failWith(ENOENT);
        const int fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (fd >= 0)
            m_handles[fd] = &node;
        return fd;
    }
    void close(int fd) {
        if (m_handles.erase(fd) != 0)
            ::close(fd);
    }
    int openHandles() const { return static_cast<int>(m_handles.size()); }

    // The node disappears: no longer listed, and no new handle opens on it.
    void unplug(const std::string &path) {
        if (Node *node = at(path))
            node->gone = true;
    }

private:
    std::vector<std::unique_ptr<Node>> m_nodes;
    std::map<int, Node *> m_handles;
};
