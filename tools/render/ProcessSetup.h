#pragma once

namespace emberline
{

// Makes the process a plain command-line program before anything is loaded: no display,
// and a closed output pipe is not a reason to die. Call first thing in main.
void setUpCommandLineProcess();

// Turns SIGINT, SIGTERM and SIGHUP (a closed terminal) into a request to stop the render,
// which then removes what it has written.
void installRenderStopHandlers();

} // namespace emberline
