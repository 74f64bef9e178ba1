/*
 * Splits a hidden GLFW window's life between two threads: the GUI thread creates, destroys and
 * polls, while the caller holds the context. Creation waits for the GUI thread's answer, whereas
 * destruction and polling are queued and return at once. Create and destroy belong on the same
 * calling thread, since destroy can only release a context current there.
 */
#include "engine/GlSurface.h"

#include <GLFW/glfw3.h>
#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <atomic>

namespace {

// Runs the call on the GUI thread and waits for it; runs it in place on the GUI thread itself or
// when there is no application object (a plain program using the engine).
template <typename Call> void onGuiThread(Call call, bool wait) {
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || QThread::currentThread() == app->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(app, call,
                              wait ? Qt::BlockingQueuedConnection : Qt::QueuedConnection);
}

std::atomic<bool> g_pumpQueued{false};

} // namespace

GLFWwindow *createHiddenGlSurface(std::atomic<bool> &glReady, int width, int height) {
    GLFWwindow *window = nullptr;
    // The wait is essential, because the lambda writes this function's local window by reference.
    onGuiThread(
        [&glReady, &window, width, height] {
            if (!glReady)
                return;
            glfwDefaultWindowHints();
            glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
            glfwWindowHint(GLFW_VISIBLE, GLFW_FALSE);
            glfwWindowHint(GLFW_DECORATED, GLFW_FALSE);
            window = glfwCreateWindow(width, height, "", nullptr, nullptr);
            if (!window) {
                glfwTerminate();
                glReady = false;
                return;
            }
            glfwSetInputMode(window, GLFW_CURSOR, GLFW_CURSOR_NORMAL);
        },
        true);
    if (!window)
        return nullptr;
    glfwMakeContextCurrent(window);
    glfwSwapInterval(0);
    return window;
}

void destroyHiddenGlSurface(GLFWwindow *window) {
    if (!window)
        return;
    // GLFW forbids destroying a window whose context is current on another thread, so it is
    // released here first.
    if (glfwGetCurrentContext() == window)
        glfwMakeContextCurrent(nullptr);
    onGuiThread([window] { glfwDestroyWindow(window); }, false);
}

void pumpGlEvents() {
    if (g_pumpQueued.exchange(true))
        return;
    onGuiThread(
        [] {
            // Cleared before polling, so a request arriving during the poll queues another one
            // instead of being lost.
            g_pumpQueued = false;
            glfwPollEvents();
        },
        false);
}
