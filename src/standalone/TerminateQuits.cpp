// The standalone program quits on SIGTERM as it does on SIGINT and on its close
// button: through the framework's own quit, so it saves its settings and leaves
// the audio server cleanly. The framework handles SIGINT itself (it sets a flag
// its message loop reads) but leaves SIGTERM to end the process on the spot.

#include <csignal>

namespace
{
void forwardAsInterrupt (int)
{
    // raise is safe in a signal handler; the framework's SIGINT handler, installed
    // with its message loop, takes it from there.
    std::raise (SIGINT);
}

[[maybe_unused]] const bool terminateQuits = [] {
    struct sigaction action = {};
    action.sa_handler = forwardAsInterrupt;
    sigemptyset (&action.sa_mask);
    return sigaction (SIGTERM, &action, nullptr) == 0;
}();
} // namespace
