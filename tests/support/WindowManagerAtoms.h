#pragma once

#include <dlfcn.h>

// A bare X server (Xvfb without a window manager) has not yet heard of the window
// manager's atoms, and the framework sets and reads properties named by some of them
// on every window it opens: the server refuses with BadAtom, which ends the process.
// Interning them before the framework opens its display gives its connection the same
// atoms. The connection that interned them stays open: a server whose last client
// leaves resets and forgets its atoms.
namespace emberline::test
{
inline void internWindowManagerAtoms()
{
    auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_LOCAL);

    if (x11 == nullptr)
        return;

    using OpenDisplay = void* (*) (const char*);
    using InternAtom = unsigned long (*) (void*, const char*, int);

    auto openDisplay = reinterpret_cast<OpenDisplay> (dlsym (x11, "XOpenDisplay"));
    auto internAtom = reinterpret_cast<InternAtom> (dlsym (x11, "XInternAtom"));

    if (openDisplay == nullptr || internAtom == nullptr)
        return;

    if (auto* display = openDisplay (nullptr))
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "WM_STATE", "WM_CHANGE_STATE" })
            internAtom (display, name, 0);
}
} // namespace emberline::test
