#pragma once

#include <dlfcn.h>

// Without a window manager (xvfb-run) some window properties name atoms that do not exist, and
// Xlib's default error handler ends the process. A host or the standalone app installs its own
// handler; a test binary has none, so it installs one that ignores the error, as the framework's
// does. Xlib is loaded the way the framework loads it, so the tests need not link it.
namespace rudikotest
{
inline void ignoreXErrors()
{
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    if (void* xlib = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_GLOBAL))
        if (auto set = reinterpret_cast<SetHandler> (dlsym (xlib, "XSetErrorHandler")))
            set ([] (void*, void*)
                 {
                     return 0;
                 });
}

// Installs the handler before main, from any test file that includes this.
struct IgnoreXErrorsAtStart
{
    IgnoreXErrorsAtStart() { ignoreXErrors(); }
};
} // namespace rudikotest
