#pragma once

// Helpers for tests that open windows on the X display (Xvfb under the test runner).
namespace emberline::test
{
// A bare X server (Xvfb without a window manager) has not yet heard of the window
// manager's atoms, and the framework sets and reads properties named by some of them
// on every window it opens: the server refuses with BadAtom, which ends the process.
// Call before the framework opens its display. The connection that interns them stays
// open: a server whose last client leaves resets and forgets its atoms.
void internWindowManagerAtoms();

// The framework reads its connection only when data arrives on it, so events that a
// round trip already pulled in (a window's first exposure, say) can wait indefinitely.
// This sends the window a property change from another connection, which makes the
// framework read and handle everything the server has sent it.
void wakeWindow (unsigned long windowId);
} // namespace emberline::test
