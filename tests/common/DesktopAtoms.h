#pragma once

namespace rudikotest
{
// A bare X server (Xvfb without a window manager) lacks the atoms a desktop's window manager
// creates. The framework looks those up without creating them and then sends atom 0, which the
// server answers with an error that ends the process. Tests that open windows create them first,
// as any desktop would have. Does nothing without a display.
void createDesktopAtoms();
} // namespace rudikotest
