#include "DesktopAtoms.h"

#include <X11/Xlib.h>

namespace rudikotest
{
void createDesktopAtoms()
{
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;

    // The names the framework's window code expects a window manager to have made.
    const char* names[]{
        "WM_PROTOCOLS",
        "WM_TAKE_FOCUS",
        "WM_DELETE_WINDOW",
        "WM_CHANGE_STATE",
        "WM_STATE",
        "_NET_WM_PING",
        "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_NORMAL",
        "_NET_WM_WINDOW_TYPE_COMBO",
        "_NET_WM_STATE",
        "_NET_WM_STATE_HIDDEN",
        "_NET_WM_STATE_FULLSCREEN",
        "_NET_FRAME_EXTENTS",
        "_NET_WORKAREA",
        "_NET_WM_ALLOWED_ACTIONS",
        "_MOTIF_WM_HINTS",
    };
    for (const char* name : names)
        XInternAtom (display, name, False);

    // Kept open: a server without clients resets itself, and the atoms go with it.
    static Display* const keptOpen = display;
    (void) keptOpen;
}
} // namespace rudikotest
