#pragma once
// A process-local lock owned by one object. Waits are without time-out.
#include <mutex>

class CCodecMutex {
public:
    CCodecMutex() = default;
    virtual ~CCodecMutex() = default;
    CCodecMutex(const CCodecMutex &) = delete;
    CCodecMutex &operator=(const CCodecMutex &) = delete;

    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool try_lock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};
