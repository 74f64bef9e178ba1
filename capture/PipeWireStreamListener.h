#pragma once
// What a PipeWireConnection tells the owner of its stream, on the connection's thread.
#include <cstdint>

struct spa_pod;

class PipeWireStreamListener {
public:
    virtual ~PipeWireStreamListener() = default;

    // A pw_stream_state, and the daemon's reason with PW_STREAM_STATE_ERROR (may be null).
    virtual void onStateChanged(int state, const char *error) = 0;
    // The format the two ends agreed on; null when it was taken back.
    virtual void onFormatChanged(const spa_pod *format) = 0;
    // A buffer can be taken from (or given to) the stream.
    virtual void onProcess() = 0;
    // The daemon reports an error about object `id`; PW_ID_CORE: the connection is lost.
    virtual void onCoreError(std::uint32_t id, int result, const char *message) {
        (void)id;
        (void)result;
        (void)message;
    }
};
