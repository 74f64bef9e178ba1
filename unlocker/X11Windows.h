#pragma once

namespace ostrelid {

// Sends WM_DELETE_WINDOW to every top-level window of process `pid` on the display named by
// DISPLAY that takes part in that protocol, the request its own close button would make.
// Returns how many windows were asked; 0 when none, or when no display or libX11 is available.
int postCloseToWindows(unsigned long pid);

} // namespace ostrelid
