// Handing the foreground between top-level windows on X11: the window manager's active window and
// the request that it activate another (the _NET_ACTIVE_WINDOW protocol) over the X connection Qt
// has. On other platforms (Wayland has no such request) there is no active window and nothing is
// asked.
#pragma once

#include <cstdint>

class QWidget;

namespace WindowActivation {

// The window the window manager keeps active (the root window's _NET_ACTIVE_WINDOW); 0 when none
// is known or the program does not run on X11.
uint32_t ActiveWindow();
// Asks the window manager to activate the window on behalf of the top-level window of AFrom, with
// that window's last user time; false when nothing could be asked.
bool RequestActivation(uint32_t AWindow, QWidget* AFrom);

} // namespace WindowActivation
