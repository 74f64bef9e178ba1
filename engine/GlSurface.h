#pragma once
// Hidden GL surfaces for the camera loop. The window library only allows windows to be made and
// destroyed on the main thread, so a loop asks the GUI thread to do it and then makes the
// context current on itself.
struct GLFWwindow;
#include <atomic>

// A hidden, undecorated, fixed-size window with its own context, created on the GUI thread.
// Null on failure, in which case the window library is terminated (and stays so).
// `glReady` is the engine's "window library initialised" flag.
GLFWwindow *createHiddenGlSurface(std::atomic<bool> &glReady, int width, int height);

// Releases the context from the calling thread and has the GUI thread destroy the window.
void destroyHiddenGlSurface(GLFWwindow *window);

// Lets the window library read its pending events on the GUI thread, without waiting.
void pumpGlEvents();
