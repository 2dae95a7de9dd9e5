/*
 * Both public functions share one X connection, opened on first use and never closed here; without
 * a display they do nothing.
 */
#include "support/XDisplay.h"

#include <initializer_list>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace emberline::test
{
namespace
{
Display* testConnection()
{
    // Opened once; a failed attempt is remembered as null too.
    static Display* const display = XOpenDisplay (nullptr);
    return display;
}
} // namespace

void internWindowManagerAtoms()
{
    if (auto* display = testConnection())
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }
}

void wakeWindow (unsigned long windowId)
{
    if (auto* display = testConnection())
    {
        static const Atom wake = XInternAtom (display, "EMBERLINE_TEST_WAKE", False);
        static unsigned long count = 0;
        ++count;

        // Format 32 makes Xlib read the data as longs, hence count's type.
        XChangeProperty (display, (Window) windowId, wake, XA_CARDINAL, 32, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (&count), 1);
        // No reply is awaited, so without the flush the request could stay in Xlib's buffer.
        XFlush (display);
    }
}
} // namespace emberline::test
