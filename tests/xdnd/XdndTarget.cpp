/*
 * Acts as an XDND drop target on its own Xlib connection and drives the pointer through XTest.
 * open connects, checks for XTest, and maps an override-redirect window that advertises XdndAware.
 * The caller then moves and clicks the pointer and calls pump repeatedly. pump answers each
 * XdndPosition with an accepting XdndStatus and turns XdndDrop into a request for the selection as
 * text/uri-list. On SelectionNotify it stores the bytes in received and sends XdndFinished, while
 * entered, positioned and dropped record how far the exchange got.
 */
#include "XdndTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace
{
// The header keeps the Display as void* so Xlib stays out of it; this restores the type.
Display* dpy (void* d)
{
    return static_cast<Display*> (d);
}

// Passing False creates the atom if it is missing, so pump always compares against a real atom.
Atom atom (Display* d, const char* name)
{
    return XInternAtom (d, name, False);
}

// Builds a 32-bit XDND client message, with data.l[0] carrying the sender's window and l1..l4 the
// rest.
void sendClientMessage (Display* d, Window to, Window from, Atom type, long l1, long l2, long l3, long l4)
{
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = d;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = (long) from;
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    // With no event mask, the event goes to the client that created the destination window.
    XSendEvent (d, to, False, NoEventMask, &e);
    XFlush (d);
}
} // namespace

XdndTarget::~XdndTarget()
{
    // The window is destroyed before the connection closes. open can return after setting display
    // but before creating a window, so window may still be 0.
    if (display != nullptr)
    {
        if (window != 0)
            XDestroyWindow (dpy (display), window);
        XCloseDisplay (dpy (display));
    }
}

bool XdndTarget::open (int x, int y, int width, int height)
{
    auto* d = XOpenDisplay (nullptr);
    if (d == nullptr)
        return false;
    display = d;
    int event = 0, error = 0, major = 0, minor = 0;
    // Returns with the display still open; the destructor closes it.
    if (!XTestQueryExtension (d, &event, &error, &major, &minor))
        return false;

    XSetWindowAttributes attributes{};
    attributes.override_redirect = True; // placed exactly where asked, with or without a window manager
    attributes.event_mask = PropertyChangeMask | StructureNotifyMask;
    window = XCreateWindow (d, DefaultRootWindow (d), x, y, (unsigned) width, (unsigned) height, 0, CopyFromParent,
                            InputOutput, CopyFromParent, CWOverrideRedirect | CWEventMask, &attributes);
    // XdndAware holds one 32-bit atom-typed value, the protocol version this target speaks.
    const long version = 5;
    XChangeProperty (d, window, atom (d, "XdndAware"), XA_ATOM, 32, PropModeReplace,
                     reinterpret_cast<const unsigned char*> (&version), 1);
    XMapRaised (d, window);
    // XSync waits until the server has handled the map, so the first pointer move already finds
    // the window.
    XSync (d, False);
    return true;
}

void XdndTarget::pump()
{
    auto* d = dpy (display);
    if (d == nullptr)
        return;
    // Drains every queued event without blocking; nothing is read when the queue is empty.
    while (XPending (d) > 0)
    {
        XEvent e;
        XNextEvent (d, &e);
        if (e.type == ClientMessage)
        {
            const auto type = e.xclient.message_type;
            if (type == atom (d, "XdndEnter"))
            {
                entered = true;
                // l[0] of each XDND message holds the source window, which later replies are sent
                // to.
                source = (Window) e.xclient.data.l[0];
            }
            else if (type == atom (d, "XdndPosition"))
            {
                positioned = true;
                source = (Window) e.xclient.data.l[0];
                // Accept, as a copy, with no silent rectangle.
                sendClientMessage (d, source, window, atom (d, "XdndStatus"), 1 | 2, 0, 0, (long) atom (d, "XdndActionCopy"));
            }
            else if (type == atom (d, "XdndDrop"))
            {
                source = (Window) e.xclient.data.l[0];
                // Asks the source to write the uri-list into the RUDIKO_DROP property on the
                // target window, stamped with the drop's time from l[2].
                XConvertSelection (d, atom (d, "XdndSelection"), atom (d, "text/uri-list"), atom (d, "RUDIKO_DROP"), window,
                                   (Time) e.xclient.data.l[2]);
                XFlush (d);
            }
        }
        else if (e.type == SelectionNotify && e.xselection.property != None)
        {
            Atom type = None;
            int format = 0;
            unsigned long items = 0, left = 0;
            unsigned char* data = nullptr;
            // Reads up to 65536 32-bit units and deletes the property afterwards; a refused
            // conversion arrives with property None and is skipped above.
            if (XGetWindowProperty (d, window, e.xselection.property, 0, 65536, True, AnyPropertyType, &type, &format,
                                    &items, &left, &data)
                    == Success
                && data != nullptr)
            {
                // Byte length is items times bytes per unit; for example, 60 items in format 8
                // give 60 bytes.
                received.assign (reinterpret_cast<const char*> (data), items * (unsigned long) (format / 8));
                XFree (data);
            }
            // dropped is set even if the read fails, so waiters stop. XdndFinished with flag 1 and
            // the copy action reports success to the source.
            dropped = true;
            sendClientMessage (d, source, window, atom (d, "XdndFinished"), 1, (long) atom (d, "XdndActionCopy"), 0, 0);
        }
    }
}

void XdndTarget::movePointer (int x, int y)
{
    // Screen -1 means the current screen, so x and y are root coordinates.
    XTestFakeMotionEvent (dpy (display), -1, x, y, CurrentTime);
    XFlush (dpy (display));
}

void XdndTarget::pressButton()
{
    // Button 1 down, flushed at once because nothing else would send the request out.
    XTestFakeButtonEvent (dpy (display), 1, True, CurrentTime);
    XFlush (dpy (display));
}

void XdndTarget::releaseButton()
{
    XTestFakeButtonEvent (dpy (display), 1, False, CurrentTime);
    XFlush (dpy (display));
}
