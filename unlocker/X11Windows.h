#pragma once

namespace ostrelid {

// Sends WM_DELETE_WINDOW to every top-level window of process `pid` on the display named by
// DISPLAY that takes part in that protocol, the request its own close button would make. A
// window counts as the process's only when the X server names the process as its owner
// (X-Resource extension); windows that merely claim the process id are left alone.
// Returns how many windows were asked; 0 when none, or when no display or libX11 is available.
int postCloseToWindows(unsigned long pid);

} // namespace ostrelid
