#pragma once

#include <string>

// A window of its own X connection that accepts XDND drops of "text/uri-list", as a file
// manager or a host's track does, and a pointer driven through XTest. Kept apart from the
// framework's headers: Xlib's macros clash with them.
class XdndTarget
{
public:
    XdndTarget() = default;
    ~XdndTarget();
    XdndTarget (const XdndTarget&) = delete;
    XdndTarget& operator= (const XdndTarget&) = delete;

    // Connects to $DISPLAY and maps the target window; false without a display or XTest.
    bool open (int x, int y, int width, int height);

    // Handles what the X server has for the target; answers the drag source as XDND asks.
    void pump();

    void movePointer (int x, int y);
    void pressButton();
    void releaseButton();

    bool entered = false;
    bool positioned = false;
    bool dropped = false;
    std::string received; // the dropped data

private:
    void* display = nullptr;
    unsigned long window = 0;
    unsigned long source = 0;
};
