/*
 * Starts an Xvfb child process, connects to it and turns method calls into fake input and screen
 * reads over that one connection. The constructor runs the whole start-up, and a failure is kept
 * as text for isReady() and getError() to report. The input, resource and capture methods use the
 * connection unchecked, so isReady() must be true before they are called. Each input step ends in
 * a round trip to the server, but the windows react only once their own message loop runs, hence
 * the callbacks in drag() and type().
 */
#include "VirtualDisplay.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// After the framework: X11's macros (None, Bool, KeyPress) would clash with its names.
#include <X11/XKBlib.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

extern char** environ;

namespace emberline
{

namespace
{
// The atoms a window manager would have created; the framework's top-level windows
// write properties through some of them and fail (BadAtom) where they do not exist.
const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS",
    "WM_DELETE_WINDOW",
    "WM_TAKE_FOCUS",
    "WM_STATE",
    "WM_CHANGE_STATE",
    "_NET_WM_PING",
    "_NET_WM_PID",
    "_NET_WM_NAME",
    "_NET_WM_ICON",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_STATE_ABOVE",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_ACTIVE_WINDOW",
    "_NET_FRAME_EXTENTS",
    "_NET_REQUEST_FRAME_EXTENTS",
    "_NET_SUPPORTED",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "_NET_WM_USER_TIME",
    "_MOTIF_WM_HINTS",
    "_KDE_NET_WM_WINDOW_TYPE_OVERRIDE",
    "_XEMBED",
    "_XEMBED_INFO",
    "XdndAware",
    "XdndEnter",
    "XdndLeave",
    "XdndPosition",
    "XdndStatus",
    "XdndDrop",
    "XdndFinished",
    "XdndSelection",
    "XdndTypeList",
    "XdndActionList",
    "XdndActionCopy",
    "XdndActionPrivate",
    "XdndActionDescription",
    "JUCEDragAndDrop",
    "CLIPBOARD",
    "TARGETS",
    "UTF8_STRING",
    "TEXT",
    "text/plain",
    "text/plain;charset=utf-8",
    "text/uri-list",
};
} // namespace

struct VirtualDisplay::Impl
{
    // Stays -1 until a server runs. stop() signals only a positive id, because kill() with -1
    // would reach every process this user may signal.
    pid_t server = -1;
    Display* display = nullptr;
    juce::String name, error;

    bool start (int width, int height)
    {
        int fds[2];
        if (pipe (fds) != 0)
            return fail ("cannot create a pipe for Xvfb");

        // The server inherits only the pipe's write end, as its descriptor 3: none of
        // ours (a test runner's output pipes) stays open in it.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, fds[1], 3);
        // Must follow the dup2: the pipe's own write end may be numbered 4 or higher and would be
        // closed before it was copied.
        posix_spawn_file_actions_addclosefrom_np (&actions, 4);
        posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

        // It ends by itself when its last client (this process, which stays connected
        // from here to the end, so the atoms below never go) disconnects, even after a crash.
        const auto screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
        const char* argv[] = { "Xvfb", "-displayfd", "3", "-terminate",   "-nolisten",
                               "tcp",  "-screen",    "0", screen.c_str(), nullptr };

        const auto spawned = posix_spawnp (&server, "Xvfb", &actions, nullptr, const_cast<char**> (argv), environ);
        posix_spawn_file_actions_destroy (&actions);
        // With our copy of the write end closed, a server that dies early gives end of file at
        // once; otherwise the read loop would sit out its timeout.
        close (fds[1]);

        if (spawned != 0)
        {
            close (fds[0]);
            server = -1;
            return fail ("cannot start Xvfb (is it installed?)");
        }

        // Xvfb writes its display number once it accepts connections.
        std::string number;
        pollfd pfd { fds[0], POLLIN, 0 };

        // Reads byte by byte up to the newline, so "99" and a newline give the display ":99". The
        // 10 seconds apply to each wait, not to the whole loop.
        while (poll (&pfd, 1, 10000) > 0)
        {
            char c = 0;
            if (read (fds[0], &c, 1) != 1 || c == '\n')
                break;
            number += c;
        }

        close (fds[0]);

        if (number.empty())
            return fail ("Xvfb did not report a display");

        name = ":" + juce::String (number);
        setenv ("DISPLAY", name.toRawUTF8(), 1);

        display = XOpenDisplay (name.toRawUTF8());
        if (display == nullptr)
            return fail ("cannot open display " + name);

        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        if (! XTestQueryExtension (display, &eventBase, &errorBase, &major, &minor))
            return fail ("the X server has no XTest extension");

        // False here means create the atom if it is missing, rather than only look it up.
        for (const auto* atom : windowManagerAtoms)
            XInternAtom (display, atom, False);

        XSync (display, False);
        return true;
    }

    // Returns false so that start() can report and leave in one statement. Whatever was already
    // opened stays in the members for stop() to release.
    bool fail (const juce::String& reason)
    {
        error = reason;
        return false;
    }

    // Also runs after a failed start, so each part is tested on its own. The signal covers a
    // server that never had a client to lose, and waitpid keeps the ended child from lingering as
    // a zombie.
    void stop()
    {
        if (display != nullptr)
            XCloseDisplay (display);

        if (server > 0)
        {
            kill (server, SIGTERM);
            int status = 0;
            waitpid (server, &status, 0);
        }
    }

    // Waits until the server has handled all requests sent so far; False keeps events already
    // queued on this connection.
    void flush() { XSync (display, False); }

    // Only queues the event, so the caller has to flush. A symbol that no key produces is skipped.
    void keyEvent (KeySym keySym, bool down)
    {
        const auto keyCode = XKeysymToKeycode (display, keySym);
        if (keyCode != 0)
            XTestFakeKeyEvent (display, keyCode, down ? True : False, CurrentTime);
    }

    // Characters the server's keyboard layout has no key for are dropped without a report.
    void typeCharacter (juce::juce_wchar c)
    {
        const auto keySym = c == ' ' ? XK_space : (KeySym) c; // Latin-1 keysyms are their codes
        const auto keyCode = XKeysymToKeycode (display, keySym);
        if (keyCode == 0)
            return;

        // Level 0 is the key alone, level 1 the key with Shift. For 'A' the key gives 'a' at level
        // 0 and 'A' at level 1, so Shift is held; for 'a' level 0 already matches.
        const auto needsShift = XkbKeycodeToKeysym (display, keyCode, 0, 0) != keySym
                                && XkbKeycodeToKeysym (display, keyCode, 0, 1) == keySym;

        if (needsShift)
            keyEvent (XK_Shift_L, true);

        XTestFakeKeyEvent (display, keyCode, True, CurrentTime);
        XTestFakeKeyEvent (display, keyCode, False, CurrentTime);

        if (needsShift)
            keyEvent (XK_Shift_L, false);

        flush();
    }
};

VirtualDisplay::VirtualDisplay (int width, int height)
    : impl (std::make_unique<Impl>())
{
    impl->start (width, height);
}

VirtualDisplay::~VirtualDisplay() { impl->stop(); }

// Both tests are needed: when the XTest extension is missing, the display is open but the error is
// set.
bool VirtualDisplay::isReady() const noexcept { return impl->display != nullptr && impl->error.isEmpty(); }
juce::String VirtualDisplay::getError() const { return impl->error; }
juce::String VirtualDisplay::getName() const { return impl->name; }

void VirtualDisplay::moveTo (juce::Point<int> p)
{
    // Screen -1 means the one the pointer is on; the coordinates are absolute.
    XTestFakeMotionEvent (impl->display, -1, p.x, p.y, CurrentTime);
    impl->flush();
}

void VirtualDisplay::press (int button)
{
    XTestFakeButtonEvent (impl->display, (unsigned int) button, True, CurrentTime);
    impl->flush();
}

void VirtualDisplay::release (int button)
{
    XTestFakeButtonEvent (impl->display, (unsigned int) button, False, CurrentTime);
    impl->flush();
}

void VirtualDisplay::click (juce::Point<int> p, int button)
{
    moveTo (p);
    press (button);
    release (button);
}

void VirtualDisplay::drag (juce::Point<int> from, juce::Point<int> to, int steps,
                           const std::function<void()>& betweenSteps)
{
    moveTo (from);
    // Lets the window under the pointer see it arrive before the button goes down.
    if (betweenSteps)
        betweenSteps();
    press();
    if (betweenSteps)
        betweenSteps();

    for (int i = 1; i <= steps; ++i)
    {
        // Multiplying before dividing keeps the integer steps even: from x 100 to 200 in 4 steps
        // gives 125, 150, 175, 200. The last step lands exactly on the target. With 0 steps the
        // button is pressed and released at the start point.
        moveTo (from + (to - from) * i / steps);
        if (betweenSteps)
            betweenSteps();
    }

    release();
}

void VirtualDisplay::type (const juce::String& text, const std::function<void()>& betweenKeys)
{
    for (auto c : text)
    {
        impl->typeCharacter (c);
        if (betweenKeys)
            betweenKeys();
    }
}

// Sends the bare key and adds no Shift, unlike typeCharacter().
void VirtualDisplay::key (const char* keyName)
{
    const auto keySym = XStringToKeysym (keyName);
    impl->keyEvent (keySym, true);
    impl->keyEvent (keySym, false);
    impl->flush();
}

void VirtualDisplay::setResources (const juce::String& text)
{
    auto* display = impl->display;
    const auto root = DefaultRootWindow (display);

    // Replaces the whole property, so resources set earlier do not add up. The 8 is the element
    // size in bits, which makes the length a byte count, without the terminating zero.
    if (text.isEmpty())
        XDeleteProperty (display, root, XA_RESOURCE_MANAGER);
    else
        XChangeProperty (display, root, XA_RESOURCE_MANAGER, XA_STRING, 8, PropModeReplace,
                         reinterpret_cast<const unsigned char*> (text.toRawUTF8()), (int) text.getNumBytesAsUTF8());

    impl->flush();
}

juce::Image VirtualDisplay::capture (juce::Rectangle<int> area) const
{
    auto* display = impl->display;
    // Reading the root window includes the windows shown on it. The area must lie inside the
    // screen, or the server answers with a BadMatch error.
    auto* shot = XGetImage (display, DefaultRootWindow (display), area.getX(), area.getY(),
                            (unsigned int) area.getWidth(), (unsigned int) area.getHeight(), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};

    juce::Image image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
    juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);

    for (int y = 0; y < area.getHeight(); ++y)
        for (int x = 0; x < area.getWidth(); ++x)
        {
            // The shifts fit the usual 24-bit layout with red on top, matching the depth the
            // server is started with: 0x336699 splits into 0x33, 0x66 and 0x99.
            const auto p = XGetPixel (shot, x, y);
            pixels.setPixelColour (x, y,
                                   juce::Colour ((juce::uint8) ((p & shot->red_mask) >> 16),
                                                 (juce::uint8) ((p & shot->green_mask) >> 8),
                                                 (juce::uint8) (p & shot->blue_mask)));
        }

    // Frees the pixel data along with the structure; the returned image holds its own copy.
    XDestroyImage (shot);
    return image;
}

} // namespace emberline
