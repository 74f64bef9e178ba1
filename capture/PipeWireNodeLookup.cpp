/*
 * Reads a connection's registry once to describe a single node. find() registers two listeners,
 * sends a sync and sleeps; onGlobal gathers the node and all clients on the loop thread until
 * onDone sees the matching reply and wakes it. Both sides share a RegistryRead on find()'s stack,
 * guarded by the loop's lock. The node's owner is resolved only at the end, from the collected
 * clients.
 */
#include "capture/PipeWireNodeLookup.h"

#include "capture/PipeWireConnection.h"

#include <pipewire/pipewire.h>

#include <cstdlib>
#include <cstring>
#include <map>

namespace {

// What one registry read collects; the callbacks run on the connection's thread.
struct RegistryRead {
    pw_thread_loop *loop = nullptr;
    std::uint32_t wantedId = 0;
    int syncSequence = -1;
    bool done = false;
    PipeWireNodeLookup::Node node;
    std::uint32_t clientId = SPA_ID_INVALID;
    // Every client is kept, as the node's owner may be announced before or after the node itself.
    std::map<std::uint32_t, long> clientPids;
};

// Accepts only text that is a number to its end: "4200" gives 4200, while "42x", an empty text or
// a missing key gives the fallback.
long numberOf(const spa_dict *props, const char *key, long fallback) {
    const char *text = props ? spa_dict_lookup(props, key) : nullptr;
    if (text == nullptr || *text == '\0')
        return fallback;
    char *end = nullptr;
    const long value = std::strtol(text, &end, 10);
    return *end == '\0' ? value : fallback;
}

void onGlobal(void *data, std::uint32_t id, std::uint32_t, const char *type, std::uint32_t,
              const spa_dict *props) {
    auto &read = *static_cast<RegistryRead *>(data);
    if (std::strcmp(type, PW_TYPE_INTERFACE_Client) == 0) {
        // The socket's credentials first: a client cannot make those up.
        long pid = numberOf(props, PW_KEY_SEC_PID, -1);
        if (pid < 0)
            pid = numberOf(props, PW_KEY_APP_PROCESS_ID, -1);
        read.clientPids[id] = pid;
        return;
    }
    // Ids are shared by all kinds of objects, so the type has to match as well.
    if (id != read.wantedId || std::strcmp(type, PW_TYPE_INTERFACE_Node) != 0)
        return;
    read.node.found = true;
    read.node.id = id;
    if (const char *serial = props ? spa_dict_lookup(props, PW_KEY_OBJECT_SERIAL) : nullptr) {
        char *end = nullptr;
        read.node.serial = std::strtoull(serial, &end, 10);
        // "52" counts as a serial; "52a" leaves hasSerial false although 52 was parsed.
        read.node.hasSerial = *serial != '\0' && *end == '\0';
    }
    if (const char *name = props ? spa_dict_lookup(props, PW_KEY_NODE_NAME) : nullptr)
        read.node.name = name;
    if (const char *mediaClass = props ? spa_dict_lookup(props, PW_KEY_MEDIA_CLASS) : nullptr)
        read.node.mediaClass = mediaClass;
    const long client = numberOf(props, PW_KEY_CLIENT_ID, -1);
    if (client >= 0)
        read.clientId = static_cast<std::uint32_t>(client);
}

void onDone(void *data, std::uint32_t id, int sequence) {
    auto &read = *static_cast<RegistryRead *>(data);
    // Other syncs on the same core are answered through this event too, so only our own sequence
    // ends the wait.
    if (id == PW_ID_CORE && sequence == read.syncSequence) {
        read.done = true;
        pw_thread_loop_signal(read.loop, false);
    }
}

} // namespace

PipeWireNodeLookup::Node PipeWireNodeLookup::find(PipeWireConnection &connection,
                                                  std::uint32_t nodeId, int timeoutSeconds) {
    RegistryRead read;
    read.loop = connection.threadLoop();
    read.wantedId = nodeId;
    if (read.loop == nullptr || connection.core() == nullptr)
        return read.node;

    pw_registry_events registryEvents{};
    registryEvents.version = PW_VERSION_REGISTRY_EVENTS;
    registryEvents.global = onGlobal;
    pw_core_events coreEvents{};
    coreEvents.version = PW_VERSION_CORE_EVENTS;
    coreEvents.done = onDone;
    spa_hook registryHook{}, coreHook{};

    // Held from before the sync, so the reply cannot be handled until syncSequence is stored. The
    // wait below releases the lock while it sleeps.
    PipeWireConnection::Lock hold(connection);
    pw_registry *registry = pw_core_get_registry(connection.core(), PW_VERSION_REGISTRY, 0);
    if (registry == nullptr)
        return read.node;
    pw_registry_add_listener(registry, &registryHook, &registryEvents, &read);
    pw_core_add_listener(connection.core(), &coreHook, &coreEvents, &read);
    // The daemon announces every global of the new registry before it answers the sync.
    read.syncSequence = pw_core_sync(connection.core(), PW_ID_CORE, 0);
    // A wakeup alone proves nothing, since the loop can be signalled for other reasons; done
    // decides.
    while (!read.done) {
        if (pw_thread_loop_timed_wait(read.loop, timeoutSeconds) != 0)
            break;
    }
    // The hooks and tables are locals, so they are unlinked before returning, still under the
    // lock.
    spa_hook_remove(&coreHook);
    spa_hook_remove(&registryHook);
    pw_proxy_destroy(reinterpret_cast<pw_proxy *>(registry));
    // A partial read is discarded: the node might be there without its client, and would then look
    // as if its owner were unknown.
    if (!read.done)
        return Node();
    // A node with client id 31 and clientPids[31] = 4200 gets clientPid 4200; if client 31 was not
    // announced, it stays -1.
    const auto client = read.clientPids.find(read.clientId);
    if (client != read.clientPids.end())
        read.node.clientPid = client->second;
    return read.node;
}
