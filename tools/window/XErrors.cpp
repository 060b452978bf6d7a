#include "XErrors.h"

#include <X11/Xlib.h>

namespace
{
// A window torn down while the server still has requests for it must not end the test run.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

void installXErrorHandler()
{
    XSetErrorHandler (ignoreXError);
}
