#include "ProcessSetup.h"

#include "RenderJob.h"

#include <csignal>
#include <cstdlib>

namespace emberline
{

void setUpCommandLineProcess()
{
    // The framework inside the plug-in connects to the X server as soon as it is loaded,
    // and the whole process dies when that server goes away. A name that names no display
    // makes the connection fail at once, before any socket is opened; the plug-in then
    // runs headless, as it must here.
    ::setenv ("DISPLAY", "none", 1);

    // "emberline-render in out | head" must not turn a finished render into a failure:
    // a write to a closed pipe fails with EPIPE instead of killing the process.
    std::signal (SIGPIPE, SIG_IGN);

    // Likewise a file size limit (ulimit -f): the write fails with EFBIG and the render
    // removes what it wrote, instead of being killed and leaving it behind.
    std::signal (SIGXFSZ, SIG_IGN);
}

void installRenderStopHandlers()
{
    for (const auto signalNumber : { SIGINT, SIGTERM, SIGHUP })
        std::signal (signalNumber, [] (int) { requestRenderStop(); });
}

} // namespace emberline
