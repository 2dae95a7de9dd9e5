#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace emberline::test
{
// Any bytes as the plug-in's state text, framed as the framework's XML-in-binary form
// frames it: the magic number, the length the text takes, the text, a terminating zero.
inline juce::MemoryBlock framedStateText (const std::string& text)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) text.size());
    out.write (text.data(), text.size());
    out.writeByte (0);
    return out.getMemoryBlock();
}
} // namespace emberline::test
