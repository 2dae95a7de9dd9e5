#pragma once

#include <juce_core/juce_core.h>

namespace emberline
{

// The shared library a Linux .vst3 bundle holds for this machine
// (Contents/<machine>-linux/<bundle name>.so), the file the host will dlopen.
juce::File moduleFileInBundle (const juce::File& bundle);

// Checks that a file is a complete 64-bit ELF file before it is mapped: its program
// and section header tables, and every loadable segment, lie inside the file. The
// dynamic loader maps a truncated library without complaint, and the first touch of
// a page past its end kills the process with SIGBUS. False with a one-line reason.
bool checkElfFileIsComplete (const juce::File& file, juce::String& error);

} // namespace emberline
