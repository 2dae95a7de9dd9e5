// Any bytes a project file may hold, handed to setStateInformation twice: as the host's blob
// itself, and as the text inside a frame whose length fits, so the parser sees them too.

#include "FuzzSupport.h"
#include "state/SafeXmlReader.h"

using namespace emberline::fuzz;

namespace
{
juce::MemoryBlock framed (const void* text, size_t size)
{
    juce::MemoryOutputStream out;
    out.writeInt ((int) 0x21324356);
    out.writeInt ((int) size);
    out.write (text, size);
    out.writeByte (0);
    return out.getMemoryBlock();
}

bool isAccepted (const void* data, int size)
{
    const auto xml = SafeXmlReader::parseBinary (data, size);
    return xml != nullptr && xml->getTagName() == "PARAMS";
}

void restore (SaturatorProcessor& p, const void* data, int size)
{
    const auto before = savedState (p);
    p.setStateInformation (data, size);
    checkParametersAndName (p);

    // Refused data changes nothing at all.
    if (! isAccepted (data, size) && savedState (p) != before)
        fail ("a refused state changed the saved state");

    // Whatever was taken, saving it and restoring that save changes nothing more.
    const auto saved = savedState (p);
    p.setStateInformation (saved.getData(), (int) saved.getSize());
    checkParametersAndName (p);

    if (savedState (p) != saved)
        fail ("restoring a saved state changed it");
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size > (size_t) std::numeric_limits<int>::max() / 2)
        return -1;

    auto& p = processor();
    restore (p, data, (int) size);

    const auto blob = framed (data, size);
    restore (p, blob.getData(), (int) blob.getSize());
    return 0;
}
